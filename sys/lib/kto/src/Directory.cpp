#include "DataSourceOverride.h"
#include "FailureDetail.h"
#include "KtoDirect.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "SqliteStore.h"
#include "postgres/PgStore.h"

#include <algorithm>
#include <new>

namespace {

// Every entry point runs its body through this: what the standard library may throw
// (allocation) becomes a status, never an exception.
template <typename Body> KTO_STATUS guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return KTO_E_INTERNAL;
    }
}

// Entries of more attributes than this are found by name through an index.
constexpr std::size_t kScanned = 16;
constexpr std::size_t kNotKnown = std::u16string_view::npos;

} // namespace

// ---- KTOString

KTOString::KTOString(const char16_t* text) : value_(text ? text : u"") {}

KTOString::KTOString(std::u16string_view text) : value_(text) {}

KTOString::KTOString(std::uint64_t number) {
    char16_t digits[kto::kIdentifierUnits];
    value_ = kto::identifierText(number, digits);
}

KTOString& KTOString::operator=(const char16_t* text) {
    value_ = text ? text : u"";
    return *this;
}

KTOString& KTOString::operator=(std::u16string_view text) {
    value_ = text;
    return *this;
}

KTOString& KTOString::appendDistinguishedName(std::u16string_view component) {
    // Escaped in place: a fill extends a DN for every entry it reads.
    value_.reserve(value_.size() + 1 + component.size());
    if (!value_.empty()) {
        value_.push_back(u'/');
    }
    for (const char16_t unit : component) {
        if (unit == u'/' || unit == u'\\') {
            value_.push_back(u'\\');
        }
        value_.push_back(unit);
    }
    return *this;
}

// ---- services

KTO_DIR_ServiceInterface::KTO_DIR_ServiceInterface() = default;
KTO_DIR_ServiceInterface::~KTO_DIR_ServiceInterface() = default;

std::uint64_t KTO_DIR_ServiceInterface::DamagedRowsSkipped() const noexcept {
    return store_ ? store_->damagedRows().count() : 0;
}

KTO_PS_Directory::KTO_PS_Directory() = default;
KTO_PS_Directory::~KTO_PS_Directory() = default;

KTO_STATUS KTO_PS_Directory::OpenDataSource(const char16_t* name, std::uint32_t, std::uint32_t) {
    return guarded([&]() -> KTO_STATUS {
        store_.reset();
        kto::StoreLocation location;
        const std::string sourceName = name ? kto::toUtf8(name) : std::string();
        kto::takeFailureDetail(); // what an earlier failure left is not this open's
        KTO_STATUS status = kto::resolveDataSource(sourceName, location);
        if (status == KTO_OK) {
            status = location.status();
        }
        if (status == KTO_OK) {
            status = location.isPostgres() ? kto::PgStore::open(location.target(), store_)
                                           : kto::SqliteStore::open(location.target(), store_);
        }
        kto::noteOpenStatus(sourceName, status,
                            status < 0 ? kto::takeFailureDetail() : std::string());
        return status;
    });
}

KTO_STATUS KTO_PS_Directory::CloseDataSource() {
    if (!store_) {
        return KTO_E_NOT_OPEN;
    }
    store_.reset();
    return KTO_OK;
}

// ---- entries

// The index of the first attribute named `name`, or npos. An entry of many attributes is
// indexed once, so reading each of them by name stays linear; reading the attribute just
// delivered, as a walk of an entry's attributes does, needs no lookup at all.
std::size_t KTO_DIR_Entry::findAttribute(std::u16string_view name) {
    kto::EntryContents& contents = *contents_;
    const std::size_t size = contents.attributes.size();
    if (deliveredFirst_ != kNotKnown && nextAttribute_ > 0 && nextAttribute_ <= size &&
        contents.attributes[nextAttribute_ - 1].attribute.name.view() == name) {
        return deliveredFirst_;
    }
    if (size <= kScanned) {
        for (std::size_t i = 0; i < size; ++i) {
            if (contents.attributes[i].attribute.name.view() == name) {
                return i;
            }
        }
        return kNotKnown;
    }
    indexThrough(size);
    const auto found = contents.attributeByName.find(name);
    return found == contents.attributeByName.end() ? kNotKnown : found->second;
}

void KTO_DIR_Entry::indexThrough(std::size_t end) {
    kto::EntryContents& contents = *contents_;
    if (indexed_ == 0) {
        contents.attributeByName.reserve(contents.attributes.size());
        repeated_.reserve(contents.attributes.size());
    }
    for (; indexed_ < end; ++indexed_) {
        repeated_.push_back(
            !contents.attributeByName
                 .emplace(contents.attributes[indexed_].attribute.name.view(), indexed_)
                 .second);
    }
}

void KTO_DIR_Entry::forgetIndex() noexcept {
    if (contents_) {
        contents_->attributeByName.clear();
    }
    indexed_ = 0;
    repeated_.clear();
    deliveredFirst_ = kNotKnown;
}

KTO_DIR_Entry::KTO_DIR_Entry() = default;
KTO_DIR_Entry::~KTO_DIR_Entry() {
    noteUse();
}

void KTO_DIR_Entry::noteUse() noexcept {
    // Reading one attribute and then the whole entry costs two reads where one would do, so a
    // miss weighs more than a hit.
    constexpr int kLimit = 16;
    if (store_ && use_ == Use::OneAttribute && store_->oneAttributeScore < kLimit) {
        ++store_->oneAttributeScore;
    } else if (store_ && use_ == Use::More && store_->oneAttributeScore > -kLimit) {
        store_->oneAttributeScore -= 2;
    }
    use_ = Use::None;
}

void KTO_DIR_Entry::assign(std::shared_ptr<kto::StoreBackend> store, std::int64_t id) {
    noteUse();
    store_ = std::move(store);
    id_ = id;
    loaded_ = false;
    nextAttribute_ = 0;
    valuesOpen_ = false;
    if (contents_) {
        contents_->clear();
    }
    forgetIndex();
}

KTO_STATUS KTO_DIR_Entry::SetDN(const KTOString& fullDn) {
    return guarded([&]() -> KTO_STATUS {
        dn = fullDn;
        return KTO_OK;
    });
}

KTO_STATUS KTO_DIR_Entry::load() {
    use_ = Use::More;
    if (loaded_) {
        return KTO_OK;
    }
    if (!store_) {
        return KTO_E_NOT_OPEN;
    }
    if (!contents_) {
        contents_ = std::make_unique<kto::EntryContents>();
    }
    // Values being delivered from one attribute read alone go on from the same attribute, the
    // first of its name, in the whole entry.
    std::u16string openName;
    if (valuesOpen_ && !contents_->complete) {
        openName = contents_->attributes[valueAttribute_].attribute.name.view();
    }
    forgetIndex(); // of what is read over
    if (const KTO_STATUS status = store_->contents(id_, *contents_); status != KTO_OK) {
        valuesOpen_ = false;
        return status;
    }
    loaded_ = true;
    if (valuesOpen_ && !openName.empty()) {
        valuesOpen_ = false;
        for (std::size_t i = 0; i < contents_->attributes.size(); ++i) {
            if (contents_->attributes[i].attribute.name.view() == openName) {
                valueAttribute_ = i;
                valuesOpen_ = true;
                break;
            }
        }
    }
    return KTO_OK;
}

namespace {

bool isAscii(std::u16string_view text) noexcept {
    for (const char16_t unit : text) {
        if (unit >= 0x80) {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

// The first look at an entry that asks for one attribute reads only that attribute when doing so
// has paid lately; any later look reads the whole entry. Only an ASCII name is read this way:
// for it the store's comparison of names and this one's agree.
KTO_STATUS KTO_DIR_Entry::loadValuesOf(std::u16string_view attributeName) {
    if (loaded_ || use_ != Use::None || store_ == nullptr || store_->oneAttributeScore < 0 ||
        !isAscii(attributeName)) {
        const bool first = use_ == Use::None;
        const KTO_STATUS status = load();
        if (first) {
            use_ = Use::OneAttribute; // so far one attribute would have done
        }
        return status;
    }
    use_ = Use::OneAttribute;
    if (!contents_) {
        contents_ = std::make_unique<kto::EntryContents>();
    }
    forgetIndex();
    if (const KTO_STATUS status = store_->attributeValues(id_, attributeName, *contents_);
        status != KTO_OK) {
        return status;
    }
    loaded_ = contents_->complete;
    return KTO_OK;
}

KTO_STATUS KTO_DIR_Entry::deliverAttribute(KTOString& name, KTOString& other, std::uint16_t& type,
                                           std::uint32_t& count) {
    if (nextAttribute_ >= contents_->attributes.size()) {
        return KTO_NO_MORE;
    }
    const std::size_t at = nextAttribute_++;
    const kto::AttributeRecord& record = contents_->attributes[at];
    deliveredFirst_ = kNotKnown;
    if (contents_->attributes.size() > kScanned) {
        // Indexed as delivered, if not already: the first of this name is known, asked for or not.
        indexThrough(std::max(indexed_, at + 1));
        deliveredFirst_ =
            repeated_[at] ? contents_->attributeByName.at(record.attribute.name.view()) : at;
    }
    name = record.attribute.name;
    other = KTOString();
    type = record.attribute.type;
    count = record.valueCount;
    return KTO_OK;
}

KTO_STATUS KTO_DIR_Entry::GetFirstAttribute(KTOString& name, KTOString& other, std::uint16_t& type,
                                            std::uint32_t& count) {
    return guarded([&]() -> KTO_STATUS {
        if (const KTO_STATUS status = load(); status != KTO_OK) {
            return status;
        }
        nextAttribute_ = 0;
        return deliverAttribute(name, other, type, count);
    });
}

KTO_STATUS KTO_DIR_Entry::GetNextAttribute(KTOString& name, KTOString& other, std::uint16_t& type,
                                           std::uint32_t& count) {
    return guarded([&]() -> KTO_STATUS {
        if (!loaded_) {
            return KTO_NO_MORE;
        }
        return deliverAttribute(name, other, type, count);
    });
}

KTO_STATUS KTO_DIR_Entry::deliverValue(const void*& value, std::uint32_t& length,
                                       std::uint32_t& extra) {
    const kto::AttributeRecord& record = contents_->attributes[valueAttribute_];
    if (nextValue_ >= record.valueCount) {
        return KTO_NO_MORE;
    }
    const kto::ValueSpan span = contents_->values[record.firstValue + nextValue_];
    // An empty value still gets a readable pointer; its length says there is nothing to read.
    static const std::uint8_t kNothing[2] = {0, 0};
    value = span.length ? contents_->bytes.data() + span.offset : kNothing;
    length = span.length;
    extra = static_cast<std::uint32_t>(nextValue_);
    ++nextValue_;
    return KTO_OK;
}

KTO_STATUS KTO_DIR_Entry::GetFirstValue(const char16_t* attributeName, const void*& value,
                                        std::uint32_t& length, std::uint32_t& extra) {
    return guarded([&]() -> KTO_STATUS {
        valuesOpen_ = false;
        if (attributeName == nullptr) {
            return KTO_E_BAD_ARGUMENT;
        }
        const std::u16string_view wanted(attributeName);
        if (const KTO_STATUS status = loadValuesOf(wanted); status != KTO_OK) {
            return status;
        }
        for (;;) {
            if (const std::size_t found = findAttribute(wanted); found != kNotKnown) {
                valueAttribute_ = found;
                nextValue_ = 0;
                valuesOpen_ = true;
                return deliverValue(value, length, extra);
            }
            if (loaded_) {
                return KTO_NO_MORE;
            }
            // Not among what was read of the one attribute: the whole entry decides.
            const Use use = use_;
            if (const KTO_STATUS status = load(); status != KTO_OK) {
                return status;
            }
            use_ = use;
        }
    });
}

KTO_STATUS KTO_DIR_Entry::GetNextValue(const char16_t* attributeName, const void*& value,
                                       std::uint32_t& length, std::uint32_t& extra) {
    return guarded([&]() -> KTO_STATUS {
        if (!valuesOpen_ || attributeName == nullptr ||
            contents_->attributes[valueAttribute_].attribute.name.view() !=
                std::u16string_view(attributeName)) {
            return KTO_NO_MORE;
        }
        return deliverValue(value, length, extra);
    });
}

const KTO_DIR_Attribute* KTO_DIR_Entry::GetAttribute(const char16_t* name) {
    try {
        if (name == nullptr || load() != KTO_OK) {
            return nullptr;
        }
        const std::size_t found = findAttribute(name);
        if (found != kNotKnown) {
            return &contents_->attributes[found].attribute;
        }
    } catch (...) {
    }
    return nullptr;
}

// ---- search

KTO_DIR_SearchHelper::KTO_DIR_SearchHelper(KTO_DIR_ServiceInterface& service, std::uint8_t scope,
                                           const char16_t* baseDn, std::uint32_t,
                                           const char16_t* filter, const char16_t* filter2)
    : store_(service.store()), scope_(scope), filter_(filter ? filter : u"*"),
      filter2_(filter2 ? filter2 : u"*") {
    const char16_t* dn = baseDn ? baseDn : u"";
    // A walk searches below the entry it was just given, with a DN as long as its depth: that
    // DN is read once, here, and the entry is known by its id without a copy of it kept.
    if (store_ && store_->walkPath().resolve(dn, hold_, baseId_)) {
        baseResolved_ = true;
    } else {
        baseDn_ = dn;
    }
}

KTO_DIR_SearchHelper::~KTO_DIR_SearchHelper() {
    if (store_) {
        store_->walkPath().forget(this, searched_);
    }
}

KTO_STATUS KTO_DIR_SearchHelper::Search(std::uint32_t& count) {
    return guarded([&]() -> KTO_STATUS {
        if (store_) {
            store_->walkPath().forget(this, searched_);
        }
        found_.clear();
        next_ = 0;
        searched_ = false;
        if (!store_) {
            return KTO_E_NOT_OPEN;
        }
        if (scope_ != 1 || filter_ != u"*" || filter2_ != u"*") {
            return KTO_E_UNSUPPORTED;
        }
        if (!hold_) {
            if (const KTO_STATUS status = store_->holdReads(hold_); status != KTO_OK) {
                return status;
            }
        }
        kto::WalkPath& known = store_->walkPath();
        known.begin(hold_);
        if (!baseResolved_ && known.find(baseDn_, baseId_)) {
            baseResolved_ = true;
            std::u16string().swap(baseDn_);
        }
        const KTO_STATUS status = baseResolved_ ? store_->children(baseId_, found_)
                                                : store_->search(baseDn_, baseId_, found_);
        if (status != KTO_OK) {
            return status;
        }
        if (!baseResolved_) {
            known.learn(baseDn_, baseId_);
        }
        if (!baseResolved_) {
            baseResolved_ = true;
            std::u16string().swap(baseDn_); // deep walks need not keep every level's DN
        }
        known.levelRead(this, baseId_, found_);
        searched_ = true;
        count = static_cast<std::uint32_t>(found_.size());
        return KTO_OK;
    });
}

KTO_STATUS KTO_DIR_SearchHelper::deliver(KTOString& name, KTO_DIR_Entry& entry) {
    if (!searched_ || next_ >= found_.size()) {
        return KTO_NO_MORE;
    }
    const kto::EntryRow& row = found_[next_++];
    store_->walkPath().delivered(this, baseId_, row);
    name = row.name;
    entry.assign(store_, row.id);
    entry.className = row.className;
    entry.dn = std::u16string_view(); // emptied, its room kept for the next entry's DN
    entry.entryTag = row.tag;
    entry.entryKey = row.key;
    return KTO_OK;
}

KTO_STATUS KTO_DIR_SearchHelper::GetFirstEntry(KTOString& name, KTO_DIR_Entry& entry) {
    return guarded([&]() -> KTO_STATUS {
        next_ = 0;
        return deliver(name, entry);
    });
}

KTO_STATUS KTO_DIR_SearchHelper::GetNextEntry(KTOString& name, KTO_DIR_Entry& entry) {
    return guarded([&] { return deliver(name, entry); });
}
