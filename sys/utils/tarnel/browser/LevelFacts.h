// What the tree's labels stand for, read back from the store one level at a time, so the
// JSON of a tree can carry an entry's meaning beside its label; and an entry's attributes read
// back whole, for every view that shows more than the tree's cut labels.
#pragma once

#include "Directory.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

struct AttributeFacts {
    std::u16string name;
    std::uint16_t type = 0;
    std::uint16_t flag = 0;
    // Every byte of each value the name reads: a repeated name reads those of its first attribute.
    std::vector<std::vector<std::uint8_t>> values;
};

struct EntryFacts {
    std::u16string dn;
    std::u16string name;
    std::u16string className;
    std::uint32_t tag = 0;
    std::uint64_t key = 0;
    // By the label of the attribute's node; an attribute name may repeat.
    std::multimap<std::u16string, AttributeFacts> attributes;
};

// The entry's attributes in the store's order.
std::vector<AttributeFacts> ReadAttributes(KTO_DIR_Entry& entry);

// The entries one level below `dn`, each under the label the tree gives its node.
std::multimap<std::u16string, EntryFacts> ReadLevel(KTO_DIR_ServiceInterface& directory,
                                                    std::u16string_view dn);

std::string HexOf(const void* bytes, std::uint32_t length);

} // namespace tarnel
