/*
 * Finds nodes in a tree, by label text or by DN. The two label searches flatten the loaded nodes
 * with preorder and step round that list modulo its length, so they open nothing. GoToDn instead
 * asks the store whether the entry exists, then descends one name at a time, calling `expand` to
 * fill each level below the top before looking through it.
 */
#include "TreeSearch.h"

#include "EntryLookup.h"
#include "KtoText.h"
#include "LabelOrder.h"
#include "NodeRecord.h"
#include "RowView.h"

#include <algorithm>
#include <vector>

namespace tarnel {
namespace {

// Every loaded node, in the order the tree shows them when all is open.
std::vector<TreeItem> preorder(const TreeControl& tree) {
    std::vector<TreeItem> order;
    std::vector<TreeItem> pending;
    const auto pushChildren = [&](TreeItem parent) {
        const std::size_t mark = pending.size();
        for (TreeItem child = tree.firstChild(parent); child; child = tree.nextSibling(child)) {
            pending.push_back(child);
        }
        // The stack is popped from its end, so each batch of children is reversed: A, B, C is kept
        // as C, B, A and A comes off first, with its own children then pushed above B.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    };
    pushChildren(tree.root());
    while (!pending.empty()) {
        const TreeItem item = pending.back();
        pending.pop_back();
        order.push_back(item);
        pushChildren(item);
    }
    return order;
}

// `folded` must already be folded unit by unit, as only the label is folded here. With "ab" in
// `folded`, the labels " ab" and "ab[x]" match, while "abc" fails at the character after the name.
bool isWholeName(std::u16string_view label, std::u16string_view folded) {
    if (!label.empty() && label.front() == u' ') {
        label.remove_prefix(1);
    }
    if (label.size() < folded.size() ||
        (label.size() > folded.size() && label[folded.size()] != u'[')) {
        return false;
    }
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (foldLabelUnit(label[i]) != folded[i]) {
            return false;
        }
    }
    return true;
}

bool isEntryNode(const TreeControl& tree, TreeItem item) {
    return KindOfNode(tree, item) == NodeKind::Entry;
}

} // namespace

TreeItem FindNode(const TreeControl& tree, TreeItem from, std::u16string_view text,
                  SearchDirection direction) {
    if (text.empty()) {
        return {};
    }
    const std::vector<TreeItem> order = preorder(tree);
    if (order.empty()) {
        return {};
    }
    const std::u16string needle = foldText(text);
    const std::size_t count = order.size();
    // With no `from`, or one not in the list, the first step must land on an end: of 5 nodes,
    // forward starts at 4 and steps to 0, backward starts at 0 and steps to 4.
    std::size_t start = direction == SearchDirection::Forward ? count - 1 : 0; // before the first
    for (std::size_t i = 0; from && i < count; ++i) {
        if (order[i] == from) {
            start = i;
            break;
        }
    }
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t at = direction == SearchDirection::Forward
                                   ? (start + step) % count
                                   : (start + count - step % count) % count;
        if (containsFolded(tree.label(order[at]), needle)) {
            return order[at];
        }
    }
    return {};
}

TreeItem FindWholeNode(const TreeControl& tree, TreeItem from, std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    std::u16string folded(text);
    // Folding unit by unit keeps the length, which isWholeName needs to find where the name ends.
    for (char16_t& unit : folded) {
        unit = foldLabelUnit(unit);
    }
    if (from && isWholeName(tree.label(from), folded)) {
        return from;
    }
    const std::vector<TreeItem> order = preorder(tree);
    const std::size_t count = order.size();
    // With no loaded node this wraps to a huge number, but both loops then run zero times and it
    // is not used.
    std::size_t start = count - 1; // before the first
    for (std::size_t i = 0; from && i < count; ++i) {
        if (order[i] == from) {
            start = i;
            break;
        }
    }
    for (std::size_t step = 1; step <= count; ++step) {
        const TreeItem item = order[(start + step) % count];
        if (isWholeName(tree.label(item), folded)) {
            return item;
        }
    }
    return {};
}

GoToResult GoToDn(TreeControl& tree, KTO_DIR_ServiceInterface& directory, std::u16string_view dn,
                  const ExpandNode& expand, TreeItem& found) {
    found = {};
    std::vector<std::u16string> names;
    if (dn.empty() || !kto::splitDn(dn, names)) {
        return GoToResult::BadDn;
    }
    {
        // The entry is read only to learn that it exists; what was read is dropped at the end of
        // the block, before any `expand`.
        KTO_DIR_Entry entry;
        KTOString name;
        if (!ReadEntry(directory, dn, entry, name)) {
            return GoToResult::NoEntry;
        }
    }
    TreeItem current = tree.root();
    KTOString prefix;
    for (std::size_t level = 0; level < names.size(); ++level) {
        // One name is added per level, so the prefix is the DN wanted at this depth and becomes
        // the full DN only at the last.
        prefix.appendDistinguishedName(names[level]);
        if (level > 0) {
            expand(current); // fills it once; an open level only sorts again
        }
        TreeItem next;
        for (TreeItem child = tree.firstChild(current); child; child = tree.nextSibling(child)) {
            if (isEntryNode(tree, child) && EntryDnOf(tree, child) == prefix.view()) {
                next = child;
                break;
            }
        }
        // Levels expanded up to here stay expanded, and `found` stays null.
        if (!next) {
            return GoToResult::NoEntry; // the store changed since the tree was filled
        }
        current = next;
    }
    found = current;
    return GoToResult::Found;
}

} // namespace tarnel
