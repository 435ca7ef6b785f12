#include "StoreCompare.h"

#include "DnPath.h"
#include "JsonOut.h"
#include "KtoText.h"
#include "LabelOrder.h"
#include "LabelSort.h"
#include "PaneExport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarnel {
namespace {

constexpr std::size_t kProgressEvery = 1024;

// An entry of a level, kept unread until it is paired with the other store's entry of that name,
// then let go.
struct Child {
    KTOString name;
    std::unique_ptr<KTO_DIR_Entry> entry;
};

// One store's side of the walk.
class Side {
public:
    explicit Side(KTO_DIR_ServiceInterface& service) : service_(service) {}

    // The entries directly below `dn`, sorted by name. The search goes to `kept`, to be kept
    // while the walk compares what lies below them: the store then knows each of them by its id.
    KTO_STATUS readLevel(const std::u16string& dn, std::vector<Child>& out,
                         std::unique_ptr<KTO_DIR_SearchHelper>& kept) {
        out.clear();
        auto search =
            std::make_unique<KTO_DIR_SearchHelper>(service_, 1, dn.c_str(), 1, u"*", u"*");
        std::uint32_t count = 0;
        if (const KTO_STATUS status = search->Search(count); status < 0) {
            return status;
        }
        out.reserve(count);
        Child next{KTOString(), std::make_unique<KTO_DIR_Entry>()};
        KTO_STATUS rc = search->GetFirstEntry(next.name, *next.entry);
        for (; rc == KTO_OK; rc = search->GetNextEntry(next.name, *next.entry)) {
            out.push_back(std::move(next));
            next = Child{KTOString(), std::make_unique<KTO_DIR_Entry>()};
        }
        if (!anchor_) {
            anchor_ = std::move(search);
        } else {
            kept = std::move(search);
        }
        SortByLabel(out, [](const Child& child) { return child.name.view(); });
        return rc < 0 ? rc : KTO_OK;
    }

private:
    KTO_DIR_ServiceInterface& service_;
    // The walk's first search lives as long as the walk, so every later read shares its snapshot.
    std::unique_ptr<KTO_DIR_SearchHelper> anchor_;
};

struct AttributeFacts {
    KTOString name;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
};

// Where a failed read happened, or that the walk was told to stop.
struct Failure {
    KTO_STATUS status = KTO_OK;
    bool inCache = false;
    bool stopped = false;

    bool over() const { return status < 0 || stopped; }
};

// Asks whether to go on every so many attributes and values within the entries compared, so
// that an entry of a million of them stops as soon as a level of small entries does.
class WithinEntries {
public:
    WithinEntries(const KeepGoing& keepGoing, const std::size_t& entriesRead, Failure& failure)
        : keepGoing_(keepGoing), entriesRead_(entriesRead), failure_(failure) {}

    // False once the walk is to stop.
    bool step() {
        if (--untilAsked_ == 0) {
            untilAsked_ = kPerAsk;
            if (keepGoing_ && !keepGoing_(entriesRead_)) {
                failure_.stopped = true;
            }
        }
        return !failure_.stopped;
    }

private:
    static constexpr std::size_t kPerAsk = 4096;
    const KeepGoing& keepGoing_;
    const std::size_t& entriesRead_;
    Failure& failure_;
    std::size_t untilAsked_ = kPerAsk;
};

// The entry's attributes sorted by name (stably, so a repeated name keeps its order).
KTO_STATUS readAttributes(KTO_DIR_Entry& entry, std::vector<AttributeFacts>& out,
                          WithinEntries& within) {
    out.clear();
    AttributeFacts facts;
    KTOString other;
    KTO_STATUS rc = entry.GetFirstAttribute(facts.name, other, facts.type, facts.count);
    for (; rc == KTO_OK; rc = entry.GetNextAttribute(facts.name, other, facts.type, facts.count)) {
        if (!within.step()) {
            return KTO_OK;
        }
        out.push_back(facts);
    }
    SortByLabel(out, [](const AttributeFacts& attribute) { return attribute.name.view(); });
    return rc < 0 ? rc : KTO_OK;
}

// Whether the attribute `name` holds the same on both sides: type, flag word, and values with
// their bytes in order. Only the first attribute of a name can be read by name.
bool sameAttribute(KTO_DIR_Entry& mainEntry, KTO_DIR_Entry& cacheEntry, const char16_t* name,
                   Failure& failure, WithinEntries& within) {
    const KTO_DIR_Attribute* mainAttribute = mainEntry.GetAttribute(name);
    const KTO_DIR_Attribute* cacheAttribute = cacheEntry.GetAttribute(name);
    if (!mainAttribute || !cacheAttribute) {
        return mainAttribute == cacheAttribute;
    }
    if (mainAttribute->type != cacheAttribute->type ||
        mainAttribute->flagWord != cacheAttribute->flagWord) {
        return false;
    }
    const void* mainValue = nullptr;
    const void* cacheValue = nullptr;
    std::uint32_t mainLength = 0;
    std::uint32_t cacheLength = 0;
    std::uint32_t extra = 0;
    KTO_STATUS mainRc = mainEntry.GetFirstValue(name, mainValue, mainLength, extra);
    KTO_STATUS cacheRc = cacheEntry.GetFirstValue(name, cacheValue, cacheLength, extra);
    while (mainRc == KTO_OK && cacheRc == KTO_OK) {
        if (mainLength != cacheLength || std::memcmp(mainValue, cacheValue, mainLength) != 0) {
            return false;
        }
        if (!within.step()) {
            return true; // what is found no longer counts
        }
        mainRc = mainEntry.GetNextValue(name, mainValue, mainLength, extra);
        cacheRc = cacheEntry.GetNextValue(name, cacheValue, cacheLength, extra);
    }
    if (mainRc < 0 || cacheRc < 0) {
        failure = {mainRc < 0 ? mainRc : cacheRc, mainRc >= 0};
    }
    return mainRc == cacheRc;
}

// The attributes of two entries that deliver the same names in the same order, as a cache copied
// from its store does, compared as they are delivered: each name is then read where the entry
// stands, with no lookup and no sort. A name met again reads its first attribute again, which
// gives the answer it gave before. Returns false, having added nothing, at the first place the
// names part (the walk by name decides then), or on a failure it notes.
bool compareInStep(KTO_DIR_Entry& mainEntry, KTO_DIR_Entry& cacheEntry,
                   std::vector<std::u16string_view>& differing,
                   std::vector<KTOString>& differingNames, Failure& failure,
                   WithinEntries& within) {
    KTOString mainName;
    KTOString cacheName;
    KTOString other;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    KTO_STATUS mainRc = mainEntry.GetFirstAttribute(mainName, other, type, count);
    KTO_STATUS cacheRc = cacheEntry.GetFirstAttribute(cacheName, other, type, count);
    while (mainRc == KTO_OK && cacheRc == KTO_OK) {
        if (mainName.view() != cacheName.view()) {
            return false;
        }
        if (!sameAttribute(mainEntry, cacheEntry, mainName.text(), failure, within)) {
            differingNames.push_back(mainName);
        }
        if (failure.over() || !within.step()) {
            return true;
        }
        mainRc = mainEntry.GetNextAttribute(mainName, other, type, count);
        cacheRc = cacheEntry.GetNextAttribute(cacheName, other, type, count);
    }
    if (mainRc < 0 || cacheRc < 0) {
        failure = {mainRc < 0 ? mainRc : cacheRc, mainRc >= 0};
        return true;
    }
    if (mainRc != cacheRc) {
        return false; // one has more
    }
    SortByLabel(differingNames, [](const KTOString& name) { return name.view(); });
    for (std::size_t i = 0; i < differingNames.size(); ++i) {
        if (i == 0 || differingNames[i - 1].view() != differingNames[i].view()) {
            differing.push_back(differingNames[i].view());
        }
    }
    return true;
}

// The rows of one entry found on both sides.
void compareEntries(KTO_DIR_Entry& mainEntry, KTO_DIR_Entry& cacheEntry, const std::u16string& dn,
                    std::vector<Difference>& rows, Failure& failure, WithinEntries& within) {
    const auto add = [&](DifferenceKind kind, std::u16string_view attribute = {}) {
        rows.push_back({kind, dn, std::u16string(attribute)});
    };
    if (mainEntry.className.view() != cacheEntry.className.view()) {
        add(DifferenceKind::Class);
    }
    if (mainEntry.entryTag != cacheEntry.entryTag) {
        add(DifferenceKind::Tag);
    }
    if (mainEntry.entryKey != cacheEntry.entryKey) {
        add(DifferenceKind::Key);
    }
    bool namesDiffer = false;
    std::vector<std::u16string_view> differing;
    std::vector<KTOString> differingNames; // what `differing` views when found in step
    std::vector<AttributeFacts> mainAttributes;
    std::vector<AttributeFacts> cacheAttributes;
    if (!compareInStep(mainEntry, cacheEntry, differing, differingNames, failure, within)) {
        if (const KTO_STATUS rc = readAttributes(mainEntry, mainAttributes, within); rc < 0) {
            failure = {rc, false};
            return;
        }
        if (const KTO_STATUS rc = readAttributes(cacheEntry, cacheAttributes, within); rc < 0) {
            failure = {rc, true};
            return;
        }
    }
    if (failure.over()) {
        return;
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < mainAttributes.size() || j < cacheAttributes.size()) {
        const int order =
            i == mainAttributes.size() ? 1
            : j == cacheAttributes.size()
                ? -1
                : compareLabels(mainAttributes[i].name.view(), cacheAttributes[j].name.view());
        if (order != 0) {
            namesDiffer = true;
            order < 0 ? ++i : ++j;
            continue;
        }
        const AttributeFacts& facts = mainAttributes[i];
        const bool repeated = i > 0 && mainAttributes[i - 1].name == facts.name;
        if (!repeated &&
            !sameAttribute(mainEntry, cacheEntry, facts.name.text(), failure, within)) {
            differing.push_back(facts.name.view());
        }
        if (failure.over() || !within.step()) {
            return;
        }
        ++i;
        ++j;
    }
    if (namesDiffer) {
        add(DifferenceKind::Attributes);
    }
    for (const std::u16string_view name : differing) {
        add(DifferenceKind::Value, name);
    }
}

} // namespace

std::u16string_view DifferenceKindText(DifferenceKind kind) noexcept {
    switch (kind) {
    case DifferenceKind::OnlyInMain:
        return u"only in main";
    case DifferenceKind::OnlyInCache:
        return u"only in cache";
    case DifferenceKind::Class:
        return u"class";
    case DifferenceKind::Tag:
        return u"tag";
    case DifferenceKind::Key:
        return u"key";
    case DifferenceKind::Attributes:
        return u"attributes";
    case DifferenceKind::Value:
        return u"value";
    }
    return u"";
}

bool DifferenceLess(const Difference& a, const Difference& b) noexcept {
    if (const int order = compareLabels(a.dn, b.dn); order != 0) {
        return order < 0;
    }
    if (const int order = compareLabels(DifferenceKindText(a.kind), DifferenceKindText(b.kind));
        order != 0) {
        return order < 0;
    }
    return compareLabels(a.attribute, b.attribute) < 0;
}

CompareResult CompareStores(KTO_DIR_ServiceInterface& mainStore, KTO_DIR_ServiceInterface& cache,
                            std::u16string_view baseDn, const KeepGoing& keepGoing) {
    CompareResult result;
    Side mainSide(mainStore);
    Side cacheSide(cache);
    Failure failure;
    std::size_t nextReport = kProgressEvery;
    const auto count = [&](std::size_t entries) {
        result.entriesRead += entries;
        if (result.entriesRead >= nextReport) {
            nextReport = result.entriesRead + kProgressEvery;
            if (keepGoing && !keepGoing(result.entriesRead)) {
                result.end = CompareEnd::Cancelled;
            }
        }
    };

    // The names found on both sides below one DN, still to be walked into. The DNs of the
    // levels share one buffer, so memory grows with the depth, not with its square.
    struct Level {
        std::size_t baseLength = 0;
        std::vector<KTOString> shared;
        std::size_t next = 0;
        std::unique_ptr<KTO_DIR_SearchHelper> mainSearch; // kept while below them is walked
        std::unique_ptr<KTO_DIR_SearchHelper> cacheSearch;
    };
    WithinEntries within(keepGoing, result.entriesRead, failure);
    std::vector<Level> levels;
    std::u16string path(baseDn);
    std::vector<Child> mainLevel;
    std::vector<Child> cacheLevel;
    const auto childDn = [&](const KTOString& name) {
        std::u16string dn(path);
        AppendDnName(dn, name.view());
        return dn;
    };
    // Reads the level below `path` on both sides and merges them by name.
    const auto compareLevel = [&] {
        Level level;
        level.baseLength = path.size();
        if (const KTO_STATUS rc = mainSide.readLevel(path, mainLevel, level.mainSearch); rc < 0) {
            failure = {rc, false};
            return;
        }
        if (const KTO_STATUS rc = cacheSide.readLevel(path, cacheLevel, level.cacheSearch);
            rc < 0) {
            failure = {rc, true};
            return;
        }
        std::size_t i = 0;
        std::size_t j = 0;
        while ((i < mainLevel.size() || j < cacheLevel.size()) && !failure.over() &&
               result.end == CompareEnd::Done) {
            const int order = i == mainLevel.size()    ? 1
                              : j == cacheLevel.size() ? -1
                                                       : compareLabels(mainLevel[i].name.view(),
                                                                       cacheLevel[j].name.view());
            if (order < 0) {
                result.rows.push_back(
                    {DifferenceKind::OnlyInMain, childDn(mainLevel[i++].name), {}});
                count(1);
            } else if (order > 0) {
                result.rows.push_back(
                    {DifferenceKind::OnlyInCache, childDn(cacheLevel[j++].name), {}});
                count(1);
            } else {
                compareEntries(*mainLevel[i].entry, *cacheLevel[j].entry,
                               childDn(mainLevel[i].name), result.rows, failure, within);
                level.shared.push_back(std::move(mainLevel[i].name));
                mainLevel[i++].entry.reset();
                cacheLevel[j++].entry.reset();
                count(2);
            }
        }
        if (!level.shared.empty()) {
            levels.push_back(std::move(level));
        }
    };

    compareLevel();
    while (!levels.empty() && !failure.over() && result.end == CompareEnd::Done) {
        Level& level = levels.back();
        if (level.next == level.shared.size()) {
            levels.pop_back();
            continue;
        }
        path.resize(level.baseLength);
        AppendDnName(path, level.shared[level.next++].view());
        compareLevel();
    }
    if (failure.stopped) {
        result.end = CompareEnd::Cancelled;
    } else if (failure.status < 0) {
        result.end = CompareEnd::Failed;
        result.status = failure.status;
        result.failedInCache = failure.inCache;
    }
    std::sort(result.rows.begin(), result.rows.end(), DifferenceLess);
    return result;
}

void WriteDifferencesCsv(std::ostream& out, const std::vector<Difference>& rows) {
    out << "kind,dn,attribute\r\n";
    for (const Difference& row : rows) {
        WriteCsvField(out, DifferenceKindText(row.kind));
        out << ',';
        WriteCsvField(out, row.dn);
        out << ',';
        WriteCsvField(out, row.attribute);
        out << "\r\n";
    }
}

void WriteDifferencesJson(std::ostream& out, const std::vector<Difference>& rows) {
    JsonOut json(out);
    json.beginArray();
    for (const Difference& row : rows) {
        json.beginObject();
        json.member("kind", DifferenceKindText(row.kind));
        json.member("dn", std::u16string_view(row.dn));
        if (!row.attribute.empty()) {
            json.member("attribute", std::u16string_view(row.attribute));
        }
        json.endObject();
    }
    json.endArray();
    json.endLine();
}

} // namespace tarnel
