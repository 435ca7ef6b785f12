// What the tree's labels stand for, read back from the store one level at a time, so the
// JSON of a tree can carry an entry's meaning beside its label.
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
    std::vector<std::string> hexValues; // each value's bytes, two lower-case digits a byte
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

// The entries one level below `dn`, each under the label the tree gives its node.
std::multimap<std::u16string, EntryFacts> ReadLevel(KTO_DIR_ServiceInterface& directory,
                                                    std::u16string_view dn);

std::string HexOf(const void* bytes, std::uint32_t length);

} // namespace tarnel
