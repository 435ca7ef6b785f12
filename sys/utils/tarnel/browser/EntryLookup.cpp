/*
 * Answers two kinds of question: what entry a DN names in the store, and what entry a tree node
 * belongs to. For the first, a DN is split, the level below its parent is searched and the last
 * name is looked for there. For the second the store is not asked: a node is judged by the state
 * of its record and of the records above it.
 */
#include "EntryLookup.h"

#include "KtoText.h"
#include "NodeRecord.h"

#include <vector>

namespace tarnel {

std::u16string ParentDn(std::u16string_view dn) {
    std::vector<std::u16string> names;
    // A malformed DN and a top-level one both come back empty, so a caller that must tell them
    // apart splits the DN itself, as ReadEntry does.
    if (!kto::splitDn(dn, names) || names.size() < 2) {
        return {};
    }
    names.pop_back();
    KTOString parent;
    // Rebuilt name by name, not cut at the last '/', because a name may itself hold an escaped
    // one: in "a/b\/c" the parent is "a".
    for (const std::u16string& name : names) {
        parent.appendDistinguishedName(name);
    }
    return std::u16string(parent.view());
}

bool ReadEntry(KTO_DIR_ServiceInterface& directory, std::u16string_view dn, KTO_DIR_Entry& entry,
               KTOString& name) {
    std::vector<std::u16string> names;
    if (dn.empty() || !kto::splitDn(dn, names)) {
        return false;
    }
    const std::u16string parent = ParentDn(dn);
    // The search lists what lies below its base, so the base is the parent; for a top-level DN it
    // is empty.
    KTO_DIR_SearchHelper search(directory, 1, parent.c_str(), 1, u"*", u"*");
    std::uint32_t count = 0;
    if (search.Search(count) < 0) {
        return false;
    }
    for (KTO_STATUS rc = search.GetFirstEntry(name, entry); rc == 0;
         rc = search.GetNextEntry(name, entry)) {
        if (name.view() == names.back()) {
            entry.SetDN(KTOString(dn));
            return true;
        }
    }
    return false;
}

namespace {

bool isEntryRecord(const NodeRecord* record) {
    return record &&
           (record->state == NodeState::EntryUnfilled || record->state == NodeState::EntryFilled);
}

} // namespace

NodeKind KindOfNode(const TreeControl& tree, TreeItem item) {
    const NodeRecord* record = item ? tree.itemData(item) : nullptr;
    if (record == nullptr) {
        return NodeKind::None;
    }
    if (isEntryRecord(record)) {
        return NodeKind::Entry;
    }
    // Tested before the parent is looked at, or a placeholder below an entry would pass for an
    // attribute.
    if (record->state == NodeState::Placeholder) {
        return NodeKind::Placeholder;
    }
    // A leaf below an entry is an attribute; below an attribute, a value.
    return isEntryRecord(tree.itemData(tree.parent(item))) ? NodeKind::Attribute : NodeKind::Value;
}

TreeItem EntryNodeOf(const TreeControl& tree, TreeItem item) {
    // Three nodes are enough: a value, its attribute, then the entry.
    for (int up = 0; item && up < 3; ++up, item = tree.parent(item)) {
        if (isEntryRecord(tree.itemData(item))) {
            return item;
        }
    }
    return {};
}

std::u16string EntryDnOf(const TreeControl& tree, TreeItem item) {
    const TreeItem entry = EntryNodeOf(tree, item);
    const NodeRecord* record = entry ? tree.itemData(entry) : nullptr;
    return record ? std::u16string(record->dn()) : std::u16string();
}

int ChildIndex(const TreeControl& tree, TreeItem item) {
    int index = 0;
    for (TreeItem child = tree.firstChild(tree.parent(item)); child;
         child = tree.nextSibling(child), ++index) {
        if (child == item) {
            return index;
        }
    }
    return -1;
}

} // namespace tarnel
