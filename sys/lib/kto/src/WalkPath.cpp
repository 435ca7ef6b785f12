#include "StoreBackend.h"

#include "KtoText.h"

#include <algorithm>
#include <iterator>

namespace kto {
namespace {

// Whether `dn` is exactly the DN form of the one name `name` (what appending it would write).
bool isEscapedName(std::u16string_view dn, std::u16string_view name) noexcept {
    if (name.empty()) {
        return false; // an empty name makes a malformed DN, which the store must refuse
    }
    std::size_t at = 0;
    for (const char16_t unit : name) {
        if (unit == u'/' || unit == u'\\') {
            if (at >= dn.size() || dn[at] != u'\\') {
                return false;
            }
            ++at;
        }
        if (at >= dn.size() || dn[at] != unit) {
            return false;
        }
        ++at;
    }
    return at == dn.size();
}

// How far `dn` agrees with `path`, which holds no NUL: so no unit of dn is read past its end.
// Four units a round, each read only once the one before it agreed: this is the walk's one pass
// over a DN as long as its depth.
std::size_t agreeing(const char16_t* dn, std::u16string_view path) noexcept {
    const char16_t* known = path.data();
    std::size_t at = 0;
    for (const std::size_t rounds = path.size() & ~std::size_t{3}; at < rounds; at += 4) {
        if (dn[at] != known[at]) {
            return at;
        }
        if (dn[at + 1] != known[at + 1]) {
            return at + 1;
        }
        if (dn[at + 2] != known[at + 2]) {
            return at + 2;
        }
        if (dn[at + 3] != known[at + 3]) {
            return at + 3;
        }
    }
    while (at < path.size() && dn[at] == known[at]) {
        ++at;
    }
    return at;
}

} // namespace

void WalkPath::begin(const std::shared_ptr<ReadHold>& hold) {
    if (hold && hold_.lock() == hold) {
        return;
    }
    hold_ = hold;
    path_.clear();
    marks_.clear();
    owner_ = nullptr;
    delivered_ = nullptr;
    levels_.clear();
}

std::size_t WalkPath::deepestMark(std::u16string_view dn) const noexcept {
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(path_.begin(), path_.end(), dn.begin(), dn.end()).first - path_.begin());
    // Marks are whole DNs, so one within the common part names an ancestor of `dn` (or `dn`)
    // when `dn` goes on with a separator there; every shallower one then does too.
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), common,
                                 [](std::size_t length, const std::pair<std::size_t, EntryId>& m) {
                                     return length < m.first;
                                 });
    std::size_t count = static_cast<std::size_t>(mark - marks_.begin());
    if (count > 0) {
        const std::size_t length = marks_[count - 1].first;
        if (length != dn.size() && dn[length] != u'/') {
            --count;
        }
    }
    return count; // marks_[count - 1] when count > 0, else the root
}

bool WalkPath::find(std::u16string_view dn, EntryId& id) {
    if (dn.empty()) {
        id = kRootId;
        return true;
    }
    const std::size_t count = deepestMark(dn);
    const std::size_t length = count ? marks_[count - 1].first : 0;
    const EntryId parent = count ? marks_[count - 1].second : kRootId;
    if (count && length == dn.size()) {
        id = parent;
        return true;
    }
    const std::u16string_view rest = dn.substr(count ? length + 1 : 0);
    if (delivered_ && deliveredParent_ == parent && isEscapedName(rest, delivered_->name)) {
        id = delivered_->id;
    } else {
        std::vector<std::u16string> names;
        if (!splitDn(rest, names) || names.size() != 1 || !childOf(parent, names.front(), id)) {
            return false;
        }
    }
    extend(count, dn, id);
    return true;
}

void WalkPath::learn(std::u16string_view dn, EntryId id) {
    if (!dn.empty()) {
        extend(deepestMark(dn), dn, id);
    }
}

bool WalkPath::resolve(const char16_t* dn, std::shared_ptr<ReadHold>& hold, EntryId& id) {
    std::shared_ptr<ReadHold> live = hold_.lock();
    if (!live) {
        return false; // nothing known holds
    }
    // As far as `dn` agrees with the path: path_ holds no NUL, so this stops at dn's end, and
    // every unit of dn up to `common` is there to read.
    const std::size_t common = agreeing(dn, path_);
    // The deepest mark within the common part that dn goes on from with a separator, or ends at.
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), common,
                                 [](std::size_t length, const std::pair<std::size_t, EntryId>& m) {
                                     return length < m.first;
                                 });
    std::size_t count = static_cast<std::size_t>(mark - marks_.begin());
    if (count > 0 && dn[marks_[count - 1].first] != u'\0' && dn[marks_[count - 1].first] != u'/') {
        --count;
    }
    const std::size_t length = count ? marks_[count - 1].first : 0;
    const EntryId parent = count ? marks_[count - 1].second : kRootId;
    if (dn[length] == u'\0') {
        id = parent; // the root, or a DN searched below before
        hold = std::move(live);
        return true;
    }
    // The rest is one name, as DNs escape it: the entry delivered last, or one of a level read.
    const std::size_t nameStart = count ? length + 1 : 0;
    std::size_t at = nameStart;
    name_.clear();
    for (char16_t unit = dn[at]; unit != u'\0' && unit != u'/'; unit = dn[at]) {
        if (unit == u'\\' && (unit = dn[++at]) == u'\0') {
            return false; // a trailing escape
        }
        name_.push_back(unit);
        ++at;
    }
    if (dn[at] != u'\0' || name_.empty()) {
        return false; // more than one name, or none
    }
    if (delivered_ && deliveredParent_ == parent && delivered_->name == name_) {
        id = delivered_->id;
    } else if (!childOf(parent, name_, id)) {
        return false;
    }
    marks_.resize(count);
    path_.resize(common); // what dn shares with the path stays; only the rest is copied
    path_.append(dn + common, at - common);
    marks_.emplace_back(at, id);
    hold = std::move(live);
    return true;
}

void WalkPath::extend(std::size_t mark, std::u16string_view dn, EntryId id) {
    marks_.resize(mark);
    path_.assign(dn);
    marks_.emplace_back(dn.size(), id);
}

void WalkPath::delivered(const void* owner, EntryId parent, const EntryRow& row) noexcept {
    owner_ = owner;
    deliveredParent_ = parent;
    delivered_ = &row;
}

void WalkPath::levelRead(const void* owner, EntryId parent, const std::vector<EntryRow>& rows) {
    levels_.push_back({owner, parent, &rows, {}});
}

bool WalkPath::childOf(EntryId parent, std::u16string_view name, EntryId& id) {
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
        if (level->parent != parent) {
            continue;
        }
        if (level->byName.empty()) {
            level->byName.reserve(level->rows->size());
            for (const EntryRow& row : *level->rows) {
                level->byName.emplace(row.name, row.id);
            }
        }
        if (const auto found = level->byName.find(name); found != level->byName.end()) {
            id = found->second;
            return true;
        }
        return false; // the level is all there is below the parent
    }
    return false;
}

void WalkPath::forget(const void* owner, bool readLevel) noexcept {
    if (owner_ == owner) {
        owner_ = nullptr;
        delivered_ = nullptr;
    }
    if (!readLevel) {
        return;
    }
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
        if (level->owner == owner) {
            levels_.erase(std::next(level).base()); // most often the last
            return;
        }
    }
}

} // namespace kto
