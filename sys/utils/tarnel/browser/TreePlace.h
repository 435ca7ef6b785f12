// Where the person was in a tree, by DN, so a rebuild from scratch can open the same entries
// again, select the same node, and say which entries are new or gone.
#pragma once

#include "Directory.h"
#include "TreeControl.h"
#include "TreeSearch.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnel {

struct TreePlace {
    std::vector<std::u16string> open; // DNs of the open entry nodes, each after its parent's
    // The selection: the DN of its entry and the labels from that entry's node down to it.
    std::u16string selectedDn;
    std::vector<std::u16string> selectedLabels;
    bool hasSelection = false;
    // The DNs of the entries shown: the top level and the levels below the open entries.
    std::unordered_set<std::u16string> shown;
};

// `isOpen` says whether a node shows its children.
TreePlace RememberPlace(const TreeControl& tree, const std::function<bool(TreeItem)>& isOpen);

struct PlaceChanges {
    TreeItem selection;          // the node to select again; null when it is gone
    std::vector<TreeItem> added; // entry nodes shown now that were not before
    std::size_t gone = 0;        // entries shown before that are not now
};

// Opens again, with `expand`, the entries of `place` that still exist, finds its selection, and
// compares the entries shown with those shown before.
PlaceChanges RestorePlace(TreeControl& tree, KTO_DIR_ServiceInterface& directory,
                          const TreePlace& place, const ExpandNode& expand);

} // namespace tarnel
