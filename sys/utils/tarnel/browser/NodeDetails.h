// The details of what a node or a row stands for, whole: what the details panel shows and what
// the copy commands copy.
#pragma once

#include "Directory.h"
#include "EntryLookup.h"
#include "ListControl.h"
#include "TreeControl.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel {

struct NodeDetails {
    NodeKind kind = NodeKind::None;
    std::u16string text;             // the panel's text, line by line
    std::u16string dn;               // the DN of the entry it belongs to
    std::vector<std::uint8_t> bytes; // a value's bytes, all of them
};

// Bytes of a value drawn as a hex dump; the rest is said to be there, and copied with the rest.
inline constexpr std::size_t kDumpedBytes = 4096;

// "00000000  41 00 ...  A." lines: offset, sixteen bytes, and their printable ASCII.
std::u16string HexDump(const std::uint8_t* bytes, std::size_t size, std::size_t limit);

// Reads the node's entry again from the store, so the details are whole where the tree's labels
// are cut. A node whose entry is gone gets what the tree itself knows.
NodeDetails DescribeTreeNode(const TreeControl& tree, TreeItem item,
                             KTO_DIR_ServiceInterface& directory);

// A list row: its text, and the entry its DN names.
NodeDetails DescribeListRow(const ListControl& list, int row, KTO_DIR_ServiceInterface& directory);

} // namespace tarnel
