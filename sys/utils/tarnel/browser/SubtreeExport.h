// A subtree written straight from the store, as the tree would show it with its entries opened,
// without a tree: each level read once, each entry's attributes and values written as the entry
// delivers them, so an entry of a million attributes is read once and held nowhere.
#pragma once

#include "Directory.h"

#include <cstddef>
#include <ostream>
#include <string_view>

namespace tarnel {

enum class ExportFormat { Text, Csv, Json };

struct SubtreeExportResult {
    std::size_t written = 0;    // nodes
    KTO_STATUS status = KTO_OK; // negative when a level could not be read: the output is a part
};

// Opens every level, however deep.
inline constexpr int kAllLevels = 1 << 30;

// The nodes below `baseDn` as the window's tree shows them once every entry above level `depth`
// is opened (level 1 holds the entries directly below the base; 1 is what a first fill shows):
// the same nodes, labels, order and states, in the layouts the tree's exports write:
// - Text: one node a line, its label indented by two spaces a level, as tarnel-dump prints a tree.
// - Csv: WriteTreeCsv's "level,kind,name,text,dn" (PaneExport.h).
// - Json: StreamTreeJson's nodes (TreeJson.h), byte for byte.
// All of it is read from one snapshot of `directory`.
SubtreeExportResult WriteSubtree(std::ostream& out, KTO_DIR_ServiceInterface& directory,
                                 std::u16string_view baseDn, int depth, ExportFormat format);

} // namespace tarnel
