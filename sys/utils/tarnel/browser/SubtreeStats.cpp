#include "SubtreeStats.h"

#include "DnPath.h"
#include "JsonOut.h"
#include "KtoText.h"
#include "LabelSort.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

namespace tarnel {
namespace {

constexpr std::size_t kProgressEvery = 1024;

// Keeps a value among the largest, in their order: largest first, ties by DN, then attribute.
// Its names are copied only when it goes in: a million values of one size reach this.
void keepIfLarge(std::vector<LargeValue>& kept, std::u16string_view dn,
                 std::u16string_view attribute, std::uint32_t size) {
    const auto largerThan = [&](const LargeValue& other) {
        if (size != other.size) {
            return size > other.size;
        }
        if (const int order = compareLabels(dn, other.dn); order != 0) {
            return order < 0;
        }
        return compareLabels(attribute, other.attribute) < 0;
    };
    if (kept.size() == kLargestValuesKept && !largerThan(kept.back())) {
        return;
    }
    kept.insert(std::find_if(kept.begin(), kept.end(), largerThan),
                {std::u16string(dn), std::u16string(attribute), size});
    if (kept.size() > kLargestValuesKept) {
        kept.pop_back();
    }
}

// What the walk counts as it goes: attributes by their exact name (which is all the label order
// tells apart), in a table of the walk's own that holds each name once, in one array, so that an
// entry of a million attributes costs a million probes and no node a name; into the statistics,
// sorted, once at the end.
struct Counting {
    Counting(SubtreeStats& into, const KeepGoing& asked) : stats(into), keepGoing(asked) {}

    struct Counted {
        NamedAttributeCount named;
        std::size_t hash = 0;
        // The entry that showed the name last, by its number in the walk: a name repeated within
        // one entry reaches the first one's values again, which are counted once.
        std::uint64_t lastEntry = 0;
    };

    SubtreeStats& stats;
    const KeepGoing& keepGoing;
    std::vector<Counted> counted;     // in the order the names were first met
    std::vector<std::uint32_t> slots; // open addressing: 1 + an index into counted, 0 when free
    std::size_t untilAsked = kAttributesPerAsk;

    // The count of `name`, made when the name is new.
    Counted& of(std::u16string_view name) {
        if (2 * (counted.size() + 1) > slots.size()) {
            grow();
        }
        const std::size_t hash = std::hash<std::u16string_view>{}(name);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots[at];
            if (slot == 0) {
                slots[at] = static_cast<std::uint32_t>(counted.size() + 1);
                counted.push_back({{std::u16string(name), {}}, hash, 0});
                return counted.back();
            }
            Counted& known = counted[slot - 1];
            if (known.hash == hash && known.named.name == name) {
                return known;
            }
        }
    }

    void grow() {
        slots.assign(std::max<std::size_t>(64, 2 * slots.size()), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = 0; i < counted.size(); ++i) {
            std::size_t at = counted[i].hash & mask;
            while (slots[at] != 0) {
                at = (at + 1) & mask;
            }
            slots[at] = static_cast<std::uint32_t>(i + 1);
        }
    }

    // Whether to go on: asked every so many attributes and values, so that one entry of a million
    // of them stops as soon as a whole level of small entries does.
    bool keepGoingWithin() {
        if (--untilAsked != 0) {
            return true;
        }
        untilAsked = kAttributesPerAsk;
        return !keepGoing || keepGoing(static_cast<std::size_t>(stats.entries));
    }

    // Moves the counts into the statistics, in label order.
    void finish() {
        slots = {};
        std::vector<NamedAttributeCount> names;
        names.reserve(counted.size());
        for (Counted& known : counted) {
            names.push_back(std::move(known.named));
        }
        counted = {};
        SortByLabel(names,
                    [](const NamedAttributeCount& n) { return std::u16string_view(n.name); });
        stats.attributes = std::move(names);
    }

    static constexpr std::size_t kAttributesPerAsk = 4096;
};

// One more of `type` among the type codes of a name, kept in type order.
void countType(std::vector<std::pair<std::uint16_t, std::uint64_t>>& typeCodes,
               std::uint16_t type) {
    auto at = typeCodes.begin();
    while (at != typeCodes.end() && at->first < type) {
        ++at;
    }
    if (at == typeCodes.end() || at->first != type) {
        at = typeCodes.insert(at, {type, 0});
    }
    ++at->second;
}

// Adds one entry's attributes and values; a negative status when they cannot be read, positive
// when the walk was told to stop.
KTO_STATUS countEntry(KTO_DIR_Entry& entry, std::u16string_view dn, Counting& counting) {
    SubtreeStats& stats = counting.stats;
    KTOString name;
    KTOString other;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    KTO_STATUS rc = entry.GetFirstAttribute(name, other, type, count);
    for (; rc == KTO_OK; rc = entry.GetNextAttribute(name, other, type, count)) {
        if (!counting.keepGoingWithin()) {
            return KTO_NO_MORE;
        }
        Counting::Counted& named = counting.of(name.view());
        ++named.named.counted.count;
        countType(named.named.counted.typeCodes, type);
        if (named.lastEntry == stats.entries) {
            continue;
        }
        named.lastEntry = stats.entries;
        const void* value = nullptr;
        std::uint32_t length = 0;
        std::uint32_t extra = 0;
        KTO_STATUS valueRc = entry.GetFirstValue(name.text(), value, length, extra);
        for (; valueRc == KTO_OK; valueRc = entry.GetNextValue(name.text(), value, length, extra)) {
            if (!counting.keepGoingWithin()) {
                return KTO_NO_MORE;
            }
            ++stats.values;
            stats.valueBytes += length;
            if (stats.largestValues.size() < kLargestValuesKept ||
                length >= stats.largestValues.back().size) {
                keepIfLarge(stats.largestValues, dn, name.view(), length);
            }
        }
        if (valueRc < 0) {
            return valueRc;
        }
    }
    return rc < 0 ? rc : KTO_OK;
}

std::string utf8(std::u16string_view text) {
    return kto::toUtf8(text);
}

// Most first; equal counts stay in label order, which the maps have.
std::vector<std::pair<std::u16string_view, std::uint64_t>>
classesByCount(const SubtreeStats& stats) {
    std::vector<std::pair<std::u16string_view, std::uint64_t>> classes(stats.entriesByClass.begin(),
                                                                       stats.entriesByClass.end());
    const auto more = [](const auto& a, const auto& b) { return a.second > b.second; };
    if (!std::is_sorted(classes.begin(), classes.end(), more)) {
        std::stable_sort(classes.begin(), classes.end(), more);
    }
    return classes;
}

std::vector<std::pair<std::u16string_view, const AttributeCount*>>
attributesByCount(const SubtreeStats& stats) {
    std::vector<std::pair<std::u16string_view, const AttributeCount*>> attributes;
    attributes.reserve(stats.attributes.size());
    for (const auto& [name, counted] : stats.attributes) {
        attributes.emplace_back(name, &counted);
    }
    // Names of one count each, as an entry of a million distinct names gives, are in order.
    const auto more = [](const auto& a, const auto& b) {
        return a.second->count > b.second->count;
    };
    if (!std::is_sorted(attributes.begin(), attributes.end(), more)) {
        std::stable_sort(attributes.begin(), attributes.end(), more);
    }
    return attributes;
}

} // namespace

SubtreeStats CollectSubtreeStats(KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn,
                                 const KeepGoing& keepGoing) {
    SubtreeStats stats;
    // Each level has its own search; the first lives to the end of the walk, so every later
    // search reads its snapshot. The levels share one entry and one DN buffer, cut back to a
    // level's base and extended by each name: an entry of each level's own would keep that
    // level's DN, and a copy of each DN would cost time with the depth's square.
    struct Level {
        Level(KTO_DIR_ServiceInterface& service, const std::u16string& dn)
            : baseLength(dn.size()), search(service, 1, dn.c_str(), 1, u"*", u"*") {}
        std::size_t baseLength;
        KTO_DIR_SearchHelper search;
        bool started = false;
    };
    Counting counting(stats, keepGoing);
    KTO_DIR_Entry entry;
    KTOString name;
    std::vector<std::unique_ptr<Level>> levels;
    std::u16string path(baseDn);
    std::size_t nextReport = kProgressEvery;
    const auto enter = [&]() -> KTO_STATUS {
        auto level = std::make_unique<Level>(directory, path);
        std::uint32_t width = 0;
        if (const KTO_STATUS rc = level->search.Search(width); rc < 0) {
            return rc;
        }
        if (width > stats.widestWidth ||
            (width == stats.widestWidth && width > 0 && compareLabels(path, stats.widestDn) < 0)) {
            stats.widestWidth = width;
            stats.widestDn = path;
        }
        levels.push_back(std::move(level));
        return KTO_OK;
    };
    KTO_STATUS status = enter();
    while (status == KTO_OK && !levels.empty()) {
        Level& level = *levels.back();
        const KTO_STATUS rc = level.started ? level.search.GetNextEntry(name, entry)
                                            : level.search.GetFirstEntry(name, entry);
        level.started = true;
        path.resize(level.baseLength);
        if (rc != KTO_OK) {
            status = rc < 0 ? rc : KTO_OK;
            levels.pop_back();
            continue;
        }
        AppendDnName(path, name.view());
        ++stats.entries;
        ++stats.entriesByClass[std::u16string(entry.className.view())];
        stats.depth = std::max(stats.depth, levels.size());
        if (status = countEntry(entry, path, counting); status != KTO_OK) {
            break;
        }
        if (stats.entries >= nextReport) {
            nextReport = stats.entries + kProgressEvery;
            if (keepGoing && !keepGoing(static_cast<std::size_t>(stats.entries))) {
                status = KTO_NO_MORE;
                break;
            }
        }
        status = enter();
    }
    if (status == KTO_NO_MORE) {
        stats.end = CompareEnd::Cancelled;
        return stats;
    }
    if (status < 0) {
        stats.end = CompareEnd::Failed;
        stats.status = status;
    }
    counting.finish();
    return stats;
}

void WriteSubtreeStatsJson(std::ostream& out, const SubtreeStats& stats,
                           std::u16string_view baseDn) {
    JsonOut json(out); // fields in the order a reader wants them
    json.beginObject();
    json.member("base", baseDn);
    json.member("entries", stats.entries);
    json.key("classes").beginArray();
    for (const auto& [name, entries] : classesByCount(stats)) {
        json.beginObject();
        json.member("name", name);
        json.member("entries", entries);
        json.endObject();
    }
    json.endArray();
    json.key("attributes").beginArray();
    for (const auto& [name, counted] : attributesByCount(stats)) {
        json.beginObject();
        json.member("name", name);
        json.member("count", counted->count);
        json.key("types").beginArray();
        for (const auto& [type, count] : counted->typeCodes) {
            json.beginObject();
            json.member("type", type);
            json.member("count", count);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.member("values", stats.values);
    json.member("valueBytes", stats.valueBytes);
    json.key("largestValues").beginArray();
    for (const LargeValue& value : stats.largestValues) {
        json.beginObject();
        json.member("dn", std::u16string_view(value.dn));
        json.member("attribute", std::u16string_view(value.attribute));
        json.member("size", value.size);
        json.endObject();
    }
    json.endArray();
    json.member("depth", stats.depth);
    json.key("widestLevel").beginObject();
    json.member("dn", std::u16string_view(stats.widestDn));
    json.member("width", stats.widestWidth);
    json.endObject();
    json.endObject();
}

std::string SubtreeStatsJson(const SubtreeStats& stats, std::u16string_view baseDn) {
    std::ostringstream out;
    WriteSubtreeStatsJson(out, stats, baseDn);
    return std::move(out).str();
}

std::u16string SubtreeStatsText(const SubtreeStats& stats, std::u16string_view baseDn) {
    std::string text = "Below: " + (baseDn.empty() ? std::string("the root") : utf8(baseDn)) + "\n";
    text += "Entries: " + std::to_string(stats.entries) + "\n";
    text += "Depth: " + std::to_string(stats.depth) + "\n";
    text += "Widest level: " + std::to_string(stats.widestWidth) + " below " +
            (stats.widestDn.empty() ? std::string("the root") : utf8(stats.widestDn)) + "\n";
    text += "Values: " + std::to_string(stats.values) + ", " + std::to_string(stats.valueBytes) +
            " bytes\n\nClasses:\n";
    // A panel of a million lines takes the window longer to show than the walk took to count
    // them: each list shows its first lines only, and says how many more the JSON has.
    const auto more = [&text](std::size_t listed) {
        if (listed > kLinesShownPerList) {
            text += "  ... and " + std::to_string(listed - kLinesShownPerList) +
                    " more (tarnel-dump --stats lists all)\n";
        }
    };
    const auto classes = classesByCount(stats);
    for (std::size_t i = 0; i < classes.size() && i < kLinesShownPerList; ++i) {
        text += "  " + std::to_string(classes[i].second) + "  " + utf8(classes[i].first) + "\n";
    }
    more(classes.size());
    text += "\nAttributes (type codes):\n";
    const auto attributes = attributesByCount(stats);
    for (std::size_t i = 0; i < attributes.size() && i < kLinesShownPerList; ++i) {
        const auto& [name, counted] = attributes[i];
        text += "  " + std::to_string(counted->count) + "  " + utf8(name) + " (";
        const char* separator = "";
        for (const auto& [type, count] : counted->typeCodes) {
            text += separator + std::to_string(type) + ": " + std::to_string(count);
            separator = ", ";
        }
        text += ")\n";
    }
    more(attributes.size());
    text += "\nLargest values (bytes, DN, attribute):\n";
    for (const LargeValue& value : stats.largestValues) {
        text += "  " + std::to_string(value.size) + "  " + utf8(value.dn) + "  " +
                utf8(value.attribute) + "\n";
    }
    return kto::toUtf16(text);
}

} // namespace tarnel
