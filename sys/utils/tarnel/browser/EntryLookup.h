// Reading back what a node or a row stands for: the entry a DN names, and which node of a tree is
// an entry, an attribute or a value.
#pragma once

#include "Directory.h"
#include "TreeControl.h"

#include <string>
#include <string_view>

namespace tarnel {

// Reads the entry a DN names: its relative name, and the entry with its DN set, ready for its
// attributes. False when the DN names no entry or the store cannot say.
bool ReadEntry(KTO_DIR_ServiceInterface& directory, std::u16string_view dn, KTO_DIR_Entry& entry,
               KTOString& name);

// The DN of the entry a DN's last name sits below; empty for an entry at the top level.
std::u16string ParentDn(std::u16string_view dn);

enum class NodeKind { None, Entry, Attribute, Value, Placeholder };

// What a tree node stands for, from its record and those of its parents.
NodeKind KindOfNode(const TreeControl& tree, TreeItem item);

// The entry node a node belongs to: itself for an entry, its parent for an attribute, and so on.
TreeItem EntryNodeOf(const TreeControl& tree, TreeItem item);

// The full DN of an entry node (of the entry a node belongs to); empty when it has none.
std::u16string EntryDnOf(const TreeControl& tree, TreeItem item);

// The position of a node among its parent's children.
int ChildIndex(const TreeControl& tree, TreeItem item);

} // namespace tarnel
