// Directory trees: one level filled from a search, more on expansion, records released on empty.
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

// The expanding (or collapsing) notification for `node`: drops its placeholder, fills an entry
// not yet filled from the DN and search option of its record, and sorts its children. Nodes
// without a record are only sorted.
void OnExpanding(TreeItem node, TreeControl& tree, FillContext& context);

// Releases the records of every node below `item`, at any depth; `item` keeps its own.
void ReleaseRecords(TreeItem item, TreeControl& tree);

} // namespace tarnel
