// What a subtree holds: its entries by class, its attributes and values, its shape.
#pragma once

#include "Directory.h"
#include "LabelOrder.h"
#include "StoreCompare.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

struct AttributeCount {
    std::uint64_t count = 0; // attributes of this name
    // How many of them carry each type code, by type code. Most names carry one: a flat list
    // costs one small piece of memory a name where a map would cost a node for each code.
    std::vector<std::pair<std::uint16_t, std::uint64_t>> typeCodes;
};

struct NamedAttributeCount {
    std::u16string name;
    AttributeCount counted;
};

struct LargeValue {
    std::u16string dn;
    std::u16string attribute;
    std::uint32_t size = 0;
};

struct SubtreeStats {
    std::uint64_t entries = 0; // below the base, which is not counted
    std::map<std::u16string, std::uint64_t, LabelLess> entriesByClass;
    std::vector<NamedAttributeCount> attributes; // in label order, each name once
    std::uint64_t values = 0;
    std::uint64_t valueBytes = 0;
    std::vector<LargeValue> largestValues; // largest first; ties by DN, then attribute
    std::size_t depth = 0;                 // 1 when only the base's children are there
    std::u16string widestDn;               // the entry with the most children (the base: empty)
    std::size_t widestWidth = 0;

    CompareEnd end = CompareEnd::Done;
    KTO_STATUS status = KTO_OK; // why the walk failed
};

inline constexpr std::size_t kLargestValuesKept = 10;

// Walks every entry below `baseDn`, one level at a time and from one snapshot, reading every
// attribute and value. A base that names no entry, or a failed read, ends the walk as Failed.
SubtreeStats CollectSubtreeStats(KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn,
                                 const KeepGoing& keepGoing);

// The statistics as one JSON object (UTF-8): "base", "entries", "classes" [{name, entries}],
// "attributes" [{name, count, types [{type, count}]}] by count then name, "values",
// "valueBytes", "largestValues" [{dn, attribute, size}], "depth", "widestLevel" {dn, width}.
// Written as it is made, so a subtree of a million attribute names is never held twice.
void WriteSubtreeStatsJson(std::ostream& out, const SubtreeStats& stats,
                           std::u16string_view baseDn);
std::string SubtreeStatsJson(const SubtreeStats& stats, std::u16string_view baseDn);

// The same for the details panel, line by line, lists in the JSON's order, each cut after
// kLinesShownPerList lines with a line that says how many more there are.
inline constexpr std::size_t kLinesShownPerList = 1000;
std::u16string SubtreeStatsText(const SubtreeStats& stats, std::u16string_view baseDn);

} // namespace tarnel
