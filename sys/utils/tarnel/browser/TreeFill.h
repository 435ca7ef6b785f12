// Directory trees: one level filled from a search, more on expansion; each node's record is the
// tree's, freed with its node.
#pragma once

#include "FillContext.h"
#include "NodeRecord.h"
#include "TreeControl.h"

#include <cstdint>
#include <string_view>

namespace tarnel {

// Image indices of the browser's image list.
enum Image : int {
    kImagePlaceholder = 0,
    kImageValue = 1,
    kImageEntry = 2,
    kImageAttribute = 3,
    kImageTree = 4,
    kImageLockedEntry = 5,
    kImageConsole = 6,
    kImageSearch = 7,
    kImageFlaggedAttribute = 8,
};

inline constexpr char16_t kPlaceholderLabel[] = u"Dummy node";

// Adds below `parent` the entries one level below `baseDn`, each with its attributes and their
// values, or a placeholder when it has none. A failed search adds nothing. Returns the number
// of entries added.
std::size_t FillTree(TreeItem parent, std::u16string_view baseDn, TreeControl& tree,
                     FillContext& context);

// The level an expansion of the entry `baseDn` reads, below `parent`: as FillTree, and a failed
// search of the level counts as the context's failure too, as it does in OnExpanding.
std::size_t FillExpansion(TreeItem parent, std::u16string_view baseDn, TreeControl& tree,
                          FillContext& context);
// The expanding (or collapsing) notification for `node`: drops its placeholder, fills an entry
// not yet filled from the DN and search option of its record, and sorts its children. Nodes
// without a record are only sorted.
void OnExpanding(TreeItem node, TreeControl& tree, FillContext& context);

// Moves every node below `fromParent`, at any depth and in its order, to the end of `toParent`'s
// children in another tree, with its label, image and record; `from` keeps the nodes without
// records. A level read on a thread of its own goes into the window this way; nothing is sorted
// again, so within a FillScope the toolkit only stores and measures. Returns the number of
// nodes moved, at every depth.
std::size_t MoveLevel(TreeControl& from, TreeItem fromParent, TreeControl& to, TreeItem toParent);
// How the trees free the records the fill gives them.
void DeleteRecord(NodeRecord* record) noexcept;
// Deletes the placeholder below `node`, if it holds one: the level is about to be read.
void DropPlaceholder(TreeControl& tree, TreeItem node);

} // namespace tarnel
