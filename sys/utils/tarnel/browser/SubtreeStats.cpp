#include "SubtreeStats.h"

#include "KtoText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>

namespace tarnel {
namespace {

constexpr std::size_t kProgressEvery = 1024;

bool largerValue(const LargeValue& a, const LargeValue& b) noexcept {
    if (a.size != b.size) {
        return a.size > b.size;
    }
    if (const int order = compareLabels(a.dn, b.dn); order != 0) {
        return order < 0;
    }
    return compareLabels(a.attribute, b.attribute) < 0;
}

void keepIfLarge(std::vector<LargeValue>& kept, LargeValue candidate) {
    if (kept.size() == kLargestValuesKept && !largerValue(candidate, kept.back())) {
        return;
    }
    kept.insert(std::upper_bound(kept.begin(), kept.end(), candidate, largerValue),
                std::move(candidate));
    if (kept.size() > kLargestValuesKept) {
        kept.pop_back();
    }
}

// Adds one entry's attributes and values; a negative status when they cannot be read.
KTO_STATUS countEntry(KTO_DIR_Entry& entry, SubtreeStats& stats) {
    KTOString name;
    KTOString other;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::u16string> seen; // a repeated name reaches the first one's values again
    KTO_STATUS rc = entry.GetFirstAttribute(name, other, type, count);
    for (; rc == KTO_OK; rc = entry.GetNextAttribute(name, other, type, count)) {
        AttributeCount& counted = stats.attributes[std::u16string(name.view())];
        ++counted.count;
        ++counted.typeCodes[type];
        if (std::find(seen.begin(), seen.end(), name.view()) != seen.end()) {
            continue;
        }
        seen.emplace_back(name.view());
        const void* value = nullptr;
        std::uint32_t length = 0;
        std::uint32_t extra = 0;
        KTO_STATUS valueRc = entry.GetFirstValue(name.text(), value, length, extra);
        for (; valueRc == KTO_OK; valueRc = entry.GetNextValue(name.text(), value, length, extra)) {
            ++stats.values;
            stats.valueBytes += length;
            if (stats.largestValues.size() < kLargestValuesKept ||
                length >= stats.largestValues.back().size) {
                keepIfLarge(stats.largestValues,
                            {std::u16string(entry.dn.view()), std::u16string(name.view()), length});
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
    std::stable_sort(classes.begin(), classes.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return classes;
}

std::vector<std::pair<std::u16string_view, const AttributeCount*>>
attributesByCount(const SubtreeStats& stats) {
    std::vector<std::pair<std::u16string_view, const AttributeCount*>> attributes;
    for (const auto& [name, counted] : stats.attributes) {
        attributes.emplace_back(name, &counted);
    }
    std::stable_sort(attributes.begin(), attributes.end(), [](const auto& a, const auto& b) {
        return a.second->count > b.second->count;
    });
    return attributes;
}

} // namespace

SubtreeStats CollectSubtreeStats(KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn,
                                 const KeepGoing& keepGoing) {
    SubtreeStats stats;
    // Each level has its own search; the first lives to the end of the walk, so every later
    // search reads its snapshot. The levels share one entry and one DN buffer: an entry of each
    // level's own would keep that level's DN, and memory would grow with the depth's square.
    struct Level {
        Level(KTO_DIR_ServiceInterface& service, const std::u16string& dn)
            : baseLength(dn.size()), search(service, 1, dn.c_str(), 1, u"*", u"*") {}
        std::size_t baseLength;
        KTO_DIR_SearchHelper search;
        bool started = false;
    };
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
    while (status >= 0 && !levels.empty()) {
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
        KTOString fullDn(path);
        fullDn.appendDistinguishedName(name.view());
        entry.SetDN(fullDn);
        ++stats.entries;
        ++stats.entriesByClass[std::u16string(entry.className.view())];
        stats.depth = std::max(stats.depth, levels.size());
        if (status = countEntry(entry, stats); status < 0) {
            break;
        }
        if (stats.entries >= nextReport) {
            nextReport = stats.entries + kProgressEvery;
            if (keepGoing && !keepGoing(static_cast<std::size_t>(stats.entries))) {
                stats.end = CompareEnd::Cancelled;
                return stats;
            }
        }
        path.assign(fullDn.view());
        status = enter();
    }
    if (status < 0) {
        stats.end = CompareEnd::Failed;
        stats.status = status;
    }
    return stats;
}

std::string SubtreeStatsJson(const SubtreeStats& stats, std::u16string_view baseDn) {
    using json = nlohmann::ordered_json; // fields in the order a reader wants them
    json classList = json::array();
    for (const auto& [name, entries] : classesByCount(stats)) {
        classList.push_back({{"name", utf8(name)}, {"entries", entries}});
    }
    json attributeList = json::array();
    for (const auto& [name, counted] : attributesByCount(stats)) {
        json types = json::array();
        for (const auto& [type, count] : counted->typeCodes) {
            types.push_back({{"type", type}, {"count", count}});
        }
        attributeList.push_back(
            {{"name", utf8(name)}, {"count", counted->count}, {"types", std::move(types)}});
    }
    json largest = json::array();
    for (const LargeValue& value : stats.largestValues) {
        largest.push_back(
            {{"dn", utf8(value.dn)}, {"attribute", utf8(value.attribute)}, {"size", value.size}});
    }
    const json out = {
        {"base", utf8(baseDn)},
        {"entries", stats.entries},
        {"classes", std::move(classList)},
        {"attributes", std::move(attributeList)},
        {"values", stats.values},
        {"valueBytes", stats.valueBytes},
        {"largestValues", std::move(largest)},
        {"depth", stats.depth},
        {"widestLevel", {{"dn", utf8(stats.widestDn)}, {"width", stats.widestWidth}}}};
    return out.dump(2);
}

std::u16string SubtreeStatsText(const SubtreeStats& stats, std::u16string_view baseDn) {
    std::string text = "Below: " + (baseDn.empty() ? std::string("the root") : utf8(baseDn)) + "\n";
    text += "Entries: " + std::to_string(stats.entries) + "\n";
    text += "Depth: " + std::to_string(stats.depth) + "\n";
    text += "Widest level: " + std::to_string(stats.widestWidth) + " below " +
            (stats.widestDn.empty() ? std::string("the root") : utf8(stats.widestDn)) + "\n";
    text += "Values: " + std::to_string(stats.values) + ", " + std::to_string(stats.valueBytes) +
            " bytes\n\nClasses:\n";
    for (const auto& [name, entries] : classesByCount(stats)) {
        text += "  " + std::to_string(entries) + "  " + utf8(name) + "\n";
    }
    text += "\nAttributes (type codes):\n";
    for (const auto& [name, counted] : attributesByCount(stats)) {
        text += "  " + std::to_string(counted->count) + "  " + utf8(name) + " (";
        const char* separator = "";
        for (const auto& [type, count] : counted->typeCodes) {
            text += separator + std::to_string(type) + ": " + std::to_string(count);
            separator = ", ";
        }
        text += ")\n";
    }
    text += "\nLargest values (bytes, DN, attribute):\n";
    for (const LargeValue& value : stats.largestValues) {
        text += "  " + std::to_string(value.size) + "  " + utf8(value.dn) + "  " +
                utf8(value.attribute) + "\n";
    }
    return kto::toUtf16(text);
}

} // namespace tarnel
