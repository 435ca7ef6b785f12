// Finding in a tree: the next loaded node whose label holds a text, and the node of a DN, opening
// the levels on the way.
#pragma once

#include "Directory.h"
#include "TreeControl.h"

#include <functional>
#include <string_view>

namespace tarnel {

enum class SearchDirection { Forward, Backward };

// The next node after `from` (or the first, when `from` is null), in the order the tree shows
// its loaded nodes, whose label contains `text` without regard to case; wraps around, and may
// come back to `from` itself. Null when no loaded node matches.
TreeItem FindNode(const TreeControl& tree, TreeItem from, std::u16string_view text,
                  SearchDirection direction);

// `from` itself, or else the next loaded node after it, wrapping around, whose name is the whole
// of `text` without regard to case: an entry's name (its label before the class in brackets), an
// attribute's name without its leading space, a value's text. Null when none is.
TreeItem FindWholeNode(const TreeControl& tree, TreeItem from, std::u16string_view text);

// Fills a node's level as expanding it would.
using ExpandNode = std::function<void(TreeItem)>;

enum class GoToResult { Found, NoEntry, BadDn };

// The entry node of `dn`, opening with `expand` each level on the way that is not open yet.
// The DN is first looked up in the store, so a DN that names no entry leaves the tree as it was.
GoToResult GoToDn(TreeControl& tree, KTO_DIR_ServiceInterface& directory, std::u16string_view dn,
                  const ExpandNode& expand, TreeItem& found);

} // namespace tarnel
