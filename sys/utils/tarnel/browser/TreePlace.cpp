/*
 * Records what a tree shows as DNs and labels, which outlive its nodes, and finds the same places
 * in a tree filled anew. RememberPlace runs before the rebuild and RestorePlace after it, with a
 * TreePlace carried between them. Both gather entries through visitShownEntries, so before and
 * after follow one rule and can be compared by DN. Restoring reopens entries first, then finds the
 * selection, then compares.
 */
#include "TreePlace.h"

#include "EntryLookup.h"

#include <algorithm>
#include <cstdint>

namespace tarnel {
namespace {

// Every entry node in the levels shown: the top level, and below each open entry node.
template <typename Visit>
void visitShownEntries(const TreeControl& tree, const std::function<bool(TreeItem)>& isOpen,
                       Visit&& visit) {
    // A stack of the parents whose levels are still to visit, so the visits go level by level and
    // not in the order shown; `added` in RestorePlace inherits that order.
    std::vector<TreeItem> levels{tree.root()};
    while (!levels.empty()) {
        const TreeItem parent = levels.back();
        levels.pop_back();
        for (TreeItem child = tree.firstChild(parent); child; child = tree.nextSibling(child)) {
            if (KindOfNode(tree, child) != NodeKind::Entry) {
                continue;
            }
            const bool open = isOpen(child);
            visit(child, open);
            if (open) {
                levels.push_back(child);
            }
        }
    }
}

} // namespace

TreePlace RememberPlace(const TreeControl& tree, const std::function<bool(TreeItem)>& isOpen) {
    TreePlace place;
    visitShownEntries(tree, isOpen, [&](TreeItem item, bool open) {
        std::u16string dn = EntryDnOf(tree, item);
        if (open) {
            place.open.push_back(dn);
        }
        place.shown.insert(std::move(dn));
    });
    // Parents before children: a DN sorts after every DN it lies below.
    std::sort(place.open.begin(), place.open.end(),
              [](const std::u16string& a, const std::u16string& b) { return a.size() < b.size(); });
    if (const TreeItem selected = tree.selection()) {
        const TreeItem entry = EntryNodeOf(tree, selected);
        if (entry) {
            place.hasSelection = true;
            place.selectedDn = EntryDnOf(tree, entry);
            // Climbs from the selected node to its entry, so each label goes in front: value V
            // under attribute A yields {A, V}. A selected entry leaves the list empty.
            for (TreeItem item = selected; item && item != entry; item = tree.parent(item)) {
                place.selectedLabels.insert(place.selectedLabels.begin(), tree.label(item));
            }
        }
    }
    return place;
}

PlaceChanges RestorePlace(TreeControl& tree, KTO_DIR_ServiceInterface& directory,
                          const TreePlace& place, const ExpandNode& expand) {
    PlaceChanges changes;
    std::unordered_set<std::uintptr_t> opened;
    for (const std::u16string& dn : place.open) {
        TreeItem found;
        if (GoToDn(tree, directory, dn, expand, found) == GoToResult::Found && found) {
            // GoToDn opens the levels above the entry but not the entry's own.
            expand(found);
            opened.insert(found.value);
        }
    }
    if (place.hasSelection) {
        TreeItem found;
        if (GoToDn(tree, directory, place.selectedDn, expand, found) == GoToResult::Found) {
            for (const std::u16string& label : place.selectedLabels) {
                TreeItem child = tree.firstChild(found);
                while (child && tree.label(child) != label) {
                    child = tree.nextSibling(child);
                }
                if (!child) {
                    break; // the nearest node that is still there
                }
                found = child;
            }
            changes.selection = found;
        }
    }
    std::size_t kept = 0;
    // Only entries reopened from `place.open` count as open here; a level that GoToDn opened
    // merely to reach the selection is left out of the comparison.
    visitShownEntries(
        tree, [&](TreeItem item) { return opened.count(item.value) != 0; },
        [&](TreeItem item, bool) {
            if (place.shown.count(EntryDnOf(tree, item)) != 0) {
                ++kept;
            } else {
                changes.added.push_back(item);
            }
        });
    // Nodes that share a DN would count separately in `kept` but once in the set, so the cap keeps
    // the subtraction from wrapping: 5 shown and 4 kept give 1, 5 and 6 give 0.
    changes.gone = place.shown.size() - std::min(kept, place.shown.size());
    return changes;
}

} // namespace tarnel
