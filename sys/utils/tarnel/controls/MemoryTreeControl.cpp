#include "MemoryTreeControl.h"

#include "LabelOrder.h"

#include <algorithm>
#include <vector>

namespace tarnel {

MemoryTreeControl::MemoryTreeControl() {
    deleteAllItems();
}

const MemoryTreeControl::Node* MemoryTreeControl::find(TreeItem item) const {
    const std::uintptr_t slot = item.value & 0xFFFFFFFF;
    if ((item.value >> 32) != generation_ || slot == 0 || slot > nodes_.size()) {
        return nullptr;
    }
    const Node& node = nodes_[slot - 1];
    return node.alive ? &node : nullptr;
}

MemoryTreeControl::Node* MemoryTreeControl::find(TreeItem item) {
    return const_cast<Node*>(static_cast<const MemoryTreeControl&>(*this).find(item));
}

// Links `node` into `parent`'s children after `after` (0: first).
void MemoryTreeControl::link(std::uintptr_t id, Node& node, Node& parent, std::uintptr_t after) {
    parent.childrenSorted = false;
    node.prev = after;
    node.next = after ? at(after).next : parent.first;
    if (node.next) {
        at(node.next).prev = id;
    } else {
        parent.last = id;
    }
    if (after) {
        at(after).next = id;
    } else {
        parent.first = id;
    }
}

void MemoryTreeControl::unlink(Node& node) {
    Node& parent = at(node.parent);
    (node.prev ? at(node.prev).next : parent.first) = node.next;
    (node.next ? at(node.next).prev : parent.last) = node.prev;
    node.prev = node.next = 0;
}

TreeItem MemoryTreeControl::insertSorted(std::uintptr_t id, Node& node, Node& parent) {
    // After the last sibling that does not sort after the new label: equal labels keep their
    // insertion order.
    std::uintptr_t after = parent.last;
    while (after && compareLabels(at(after).label, node.label) > 0) {
        after = at(after).prev;
    }
    link(id, node, parent, after);
    return TreeItem{id};
}

TreeItem MemoryTreeControl::insert(std::u16string_view label, TreeItem parentItem, InsertAt where,
                                   NodeImages images) {
    Node* parent = find(parentItem ? parentItem : root());
    if (parent == nullptr) {
        return {};
    }
    const std::uintptr_t parentId = parentItem ? parentItem.value : root().value;
    const std::uintptr_t id = handleOf(nodes_.size());
    nodes_.emplace_back();
    parent = find(TreeItem{parentId}); // the vector may have moved
    Node& node = nodes_.back();
    node.alive = true;
    ++live_;
    node.label = label;
    node.parent = parentId;
    node.image = images.image;
    node.selectedImage = images.selected;
    if (where == InsertAt::Sorted && fills_ == 0) {
        return insertSorted(id, node, *parent);
    }
    if (where == InsertAt::Sorted) {
        unsortedParents_.insert(parentId);
    }
    link(id, node, *parent, parent->last);
    return TreeItem{id};
}

void MemoryTreeControl::setImage(TreeItem item, int image, int selectedImage) {
    if (Node* node = find(item); node && item != root()) {
        node->image = image;
        node->selectedImage = selectedImage;
    }
}

bool MemoryTreeControl::setItemData(TreeItem item, NodeRecord* record) {
    Node* node = find(item);
    if (node == nullptr || item == root()) {
        return false;
    }
    if (failItemData_ > 0) {
        --failItemData_;
        return false;
    }
    node->record = record;
    return true;
}

NodeRecord* MemoryTreeControl::itemData(TreeItem item) const {
    const Node* node = find(item);
    return node ? node->record : nullptr;
}

TreeItem MemoryTreeControl::firstChild(TreeItem item) const {
    const Node* node = find(item);
    return node ? TreeItem{node->first} : TreeItem{};
}

TreeItem MemoryTreeControl::nextSibling(TreeItem item) const {
    const Node* node = find(item);
    return node && item != root() ? TreeItem{node->next} : TreeItem{};
}

void MemoryTreeControl::deleteItem(TreeItem item) {
    if (item == root()) {
        deleteAllItems();
        return;
    }
    Node* node = find(item);
    if (node == nullptr) {
        return;
    }
    unlink(*node);
    // Iteratively, so that no depth of tree can exhaust the stack.
    std::vector<std::uintptr_t> doomed{item.value};
    while (!doomed.empty()) {
        const std::uintptr_t id = doomed.back();
        doomed.pop_back();
        Node& doomedNode = at(id);
        for (std::uintptr_t child = doomedNode.first; child; child = at(child).next) {
            doomed.push_back(child);
        }
        if (selection_.value == id) {
            selection_ = {};
        }
        unsortedParents_.erase(id);
        doomedNode = Node{};
        --live_;
    }
}

void MemoryTreeControl::deleteAllItems() {
    nodes_.clear();
    ++generation_;
    nodes_.emplace_back();
    nodes_.back().alive = true;
    live_ = 1;
    selection_ = {};
    unsortedParents_.clear();
}

void MemoryTreeControl::sortChildren(TreeItem item) {
    Node* parent = find(item ? item : root());
    if (parent == nullptr || parent->childrenSorted) {
        return; // an expansion sorts again a level its fill has sorted
    }
    // Each label folded once, into a key of its first eight units that compares as the labels
    // do wherever they differ there; only labels alike that far are compared in full. The
    // place among siblings breaks ties, so equal labels keep their order.
    struct Child {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::uint32_t place = 0;
        std::uintptr_t id = 0;
    };
    std::vector<Child> children;
    for (std::uintptr_t child = parent->first; child; child = at(child).next) {
        const std::u16string& label = at(child).label;
        Child entry;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint64_t unit = i < label.size() ? foldLabelUnit(label[i]) : 0u;
            (i < 4 ? entry.head : entry.tail) = ((i < 4 ? entry.head : entry.tail) << 16) | unit;
        }
        entry.place = static_cast<std::uint32_t>(children.size());
        entry.id = child;
        children.push_back(entry);
    }
    const auto before = [this](const Child& a, const Child& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        if (a.tail != b.tail) {
            return a.tail < b.tail;
        }
        const int order = compareLabels(at(a.id).label, at(b.id).label);
        return order != 0 ? order < 0 : a.place < b.place;
    };
    if (!std::is_sorted(children.begin(), children.end(), before)) {
        std::sort(children.begin(), children.end(), before);
        parent->first = parent->last = 0;
        std::uintptr_t previous = 0;
        for (const Child& child : children) {
            link(child.id, at(child.id), *parent, previous);
            previous = child.id;
        }
    }
    parent->childrenSorted = true;
}

void MemoryTreeControl::endFill() {
    if (--fills_ > 0) {
        return;
    }
    for (const std::uintptr_t parent : unsortedParents_) {
        sortChildren(TreeItem{parent});
    }
    unsortedParents_.clear();
}

std::u16string MemoryTreeControl::label(TreeItem item) const {
    const Node* node = find(item);
    return node ? node->label : std::u16string();
}

std::u16string_view MemoryTreeControl::labelView(TreeItem item) const {
    const Node* node = find(item);
    return node ? std::u16string_view(node->label) : std::u16string_view();
}

std::uint8_t MemoryTreeControl::marks(TreeItem item) const {
    const Node* node = find(item);
    return node ? node->marks : 0;
}

void MemoryTreeControl::setMarks(TreeItem item, std::uint8_t marks) {
    if (Node* node = find(item)) {
        node->marks = marks;
    }
}

TreeItem MemoryTreeControl::parent(TreeItem item) const {
    const Node* node = find(item);
    return node && item != root() ? TreeItem{node->parent} : TreeItem{};
}

int MemoryTreeControl::image(TreeItem item) const {
    const Node* node = find(item);
    return node ? node->image : kNoImage;
}

int MemoryTreeControl::selectedImage(TreeItem item) const {
    const Node* node = find(item);
    return node ? node->selectedImage : kNoImage;
}

std::size_t MemoryTreeControl::adoptChildren(MemoryTreeControl& from, TreeItem fromParent,
                                             TreeItem toParent) {
    Node* source = from.find(fromParent ? fromParent : from.root());
    if (!find(toParent ? toParent : root()) || source == nullptr || &from == this) {
        return 0;
    }
    std::size_t moved = 0;
    nodes_.reserve(nodes_.size() + from.live_); // at most all of them, each moved in once
    // Each node is made here and linked last below its new parent as its turn comes, so the
    // order stays; an explicit stack, whatever the depth.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pending; // (node there, parent here)
    for (std::uintptr_t child = source->first; child; child = from.at(child).next) {
        pending.emplace_back(child, toParent ? toParent.value : root().value);
    }
    std::reverse(pending.begin(), pending.end());
    source->first = source->last = 0;
    source->childrenSorted = true;
    if (!pending.empty()) {
        at(toParent ? toParent.value : root().value).childrenSorted = false;
    }
    const auto append = [this](std::uintptr_t id, std::uintptr_t parentId) {
        Node& parent = at(parentId);
        at(id).prev = parent.last;
        (parent.last ? at(parent.last).next : parent.first) = id;
        parent.last = id;
    };
    while (!pending.empty()) {
        const auto [there, parentHere] = pending.back();
        pending.pop_back();
        Node& old = from.at(there);
        const std::uintptr_t id = handleOf(nodes_.size());
        nodes_.emplace_back();
        Node& node = nodes_.back();
        node.alive = true;
        node.label = std::move(old.label);
        node.parent = parentHere;
        node.image = old.image;
        node.selectedImage = old.selectedImage;
        node.record = old.record;
        node.marks = old.marks;
        node.childrenSorted = old.childrenSorted; // linked in the same order
        append(id, parentHere);
        ++live_;
        ++moved;
        const std::size_t children = pending.size();
        for (std::uintptr_t child = old.first; child; child = from.at(child).next) {
            pending.emplace_back(child, id);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(children), pending.end());
        if (from.selection_.value == there) {
            from.selection_ = {};
        }
        from.unsortedParents_.erase(there);
        old = Node{};
        --from.live_;
    }
    return moved;
}

void MemoryTreeControl::expand(TreeItem item) {
    if (expanding && find(item)) {
        expanding(item);
    }
}

} // namespace tarnel
