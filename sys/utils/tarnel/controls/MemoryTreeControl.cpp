#include "MemoryTreeControl.h"

#include "LabelOrder.h"
#include "Pages.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnel {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Labels are a few dozen units: the first block holds a thousand of them, the largest blocks
// hundreds of thousands.
constexpr std::size_t kFirstLabelBlockUnits = std::size_t{1} << 15;
constexpr std::size_t kLastLabelBlockUnits = 4 * kLargePage / sizeof(char16_t);

// A walk or a sort of a wide level reads its nodes and labels in an order of their own, all over
// tens of megabytes: in small pages nearly every node read misses the address cache, which costs
// more than the read itself. Large pages, where the system grants them, cover such memory with a
// few entries. A hint: refused, small pages serve.
void adviseLargePages(void* memory, std::size_t bytes) noexcept {
    if (bytes < 4 * kLargePage) {
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t start = (address + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t stop = (address + bytes) & ~(kLargePage - 1);
    if (stop > start) {
        platform::preferLargePages(reinterpret_cast<void*>(start), stop - start);
    }
}

} // namespace

const char16_t* MemoryTreeControl::LabelStore::add(std::u16string_view label) {
    if (label.empty()) {
        return nullptr;
    }
    if (label.size() > kFirstLabelBlockUnits / 4) {
        // A long label gets a block of its own; the block being filled goes on being filled.
        blocks_.emplace_back(new char16_t[label.size()]);
        std::copy(label.begin(), label.end(), blocks_.back().get());
        return blocks_.back().get();
    }
    if (label.size() > room_) {
        // Blocks grow with the tree, so a small tree stays small and a wide one has few.
        const std::size_t units = nextBlockUnits_;
        nextBlockUnits_ = std::min(2 * nextBlockUnits_, kLastLabelBlockUnits);
        blocks_.emplace_back(new char16_t[units]);
        adviseLargePages(blocks_.back().get(), units * sizeof(char16_t));
        free_ = blocks_.back().get();
        room_ = units;
    }
    char16_t* kept = free_;
    std::copy(label.begin(), label.end(), kept);
    free_ += label.size();
    room_ -= label.size();
    return kept;
}

void MemoryTreeControl::LabelStore::clear() noexcept {
    blocks_.clear();
    free_ = nullptr;
    room_ = 0;
    nextBlockUnits_ = kFirstLabelBlockUnits;
}

MemoryTreeControl::NodeStore::NodeStore(const NodeStore& other) {
    *this = other;
}

MemoryTreeControl::NodeStore& MemoryTreeControl::NodeStore::operator=(const NodeStore& other) {
    if (this != &other) {
        release();
        for (const Node* node = other.nodes_; node != other.nodes_ + other.size_; ++node) {
            push_back(*node);
        }
    }
    return *this;
}

MemoryTreeControl::NodeStore::NodeStore(NodeStore&& other) noexcept
    : nodes_(std::exchange(other.nodes_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

MemoryTreeControl::NodeStore& MemoryTreeControl::NodeStore::operator=(NodeStore&& other) noexcept {
    if (this != &other) {
        release();
        nodes_ = std::exchange(other.nodes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void MemoryTreeControl::NodeStore::push_back(const Node& node) {
    static_assert(std::is_trivially_copyable_v<Node>, "realloc moves nodes as bytes");
    if (size_ == capacity_) {
        const std::size_t capacity = capacity_ ? 2 * capacity_ : 64;
        void* grown = std::realloc(nodes_, capacity * sizeof(Node));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        nodes_ = static_cast<Node*>(grown);
        capacity_ = capacity;
        adviseLargePages(grown, capacity * sizeof(Node));
    }
    new (nodes_ + size_) Node(node);
    ++size_;
}

void MemoryTreeControl::NodeStore::release() noexcept {
    std::free(nodes_);
    nodes_ = nullptr;
    size_ = capacity_ = 0;
}

MemoryTreeControl::MemoryTreeControl() {
    deleteAllItems();
}

MemoryTreeControl::MemoryTreeControl(const MemoryTreeControl& other)
    : TreeControl(other), expanding(other.expanding), nodes_(other.nodes_), live_(other.live_),
      generation_(other.generation_), selection_(other.selection_), fills_(other.fills_),
      unsortedParents_(other.unsortedParents_), failItemData_(other.failItemData_) {
    for (Node* node = nodes_.begin(); node != nodes_.end(); ++node) {
        node->label = labels_.add(node->text()); // the other's labels go with it
        node->record = nullptr;                  // and its records stay with it
    }
}

MemoryTreeControl& MemoryTreeControl::operator=(MemoryTreeControl&& other) noexcept {
    if (this != &other) {
        releaseRecords();
        TreeControl::operator=(std::move(other));
        expanding = std::move(other.expanding);
        nodes_ = std::move(other.nodes_);
        labels_ = std::move(other.labels_);
        live_ = other.live_;
        generation_ = other.generation_;
        selection_ = other.selection_;
        fills_ = other.fills_;
        unsortedParents_ = std::move(other.unsortedParents_);
        failItemData_ = other.failItemData_;
        deleter_ = other.deleter_;
    }
    return *this;
}

void MemoryTreeControl::releaseRecord(Node& node) noexcept {
    if (node.record != nullptr && deleter_ != nullptr) {
        deleter_(node.record);
    }
    node.record = nullptr;
}

void MemoryTreeControl::releaseRecords() noexcept {
    // The slots in their order, not the tree's, so that emptying a wide tree is one pass over
    // memory.
    for (Node& node : nodes_) {
        if (node.alive) {
            releaseRecord(node);
        }
    }
}

void MemoryTreeControl::takeRecordsOf(const MemoryTreeControl& from) noexcept {
    if (from.deleter_ != nullptr) {
        deleter_ = from.deleter_;
    }
}

MemoryTreeControl& MemoryTreeControl::operator=(const MemoryTreeControl& other) {
    if (this != &other) {
        MemoryTreeControl copy(other);
        *this = std::move(copy);
    }
    return *this;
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
void MemoryTreeControl::link(Link id, Node& node, Node& parent, Link after) {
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

void MemoryTreeControl::insertSorted(Link id, Node& node, Node& parent) {
    // After the last sibling that does not sort after the new label: equal labels keep their
    // insertion order.
    Link after = parent.last;
    while (after && compareLabels(at(after).text(), node.text()) > 0) {
        after = at(after).prev;
    }
    link(id, node, parent, after);
}

TreeItem MemoryTreeControl::insert(std::u16string_view label, TreeItem parentItem, InsertAt where,
                                   NodeImages images) {
    const TreeItem parentHandle = parentItem ? parentItem : root();
    if (find(parentHandle) == nullptr || nodes_.size() >= 0xFFFFFFFFu) {
        return {};
    }
    const Link parentId = static_cast<Link>(parentHandle.value & 0xFFFFFFFF);
    const Link id = linkOf(nodes_.size());
    Node node;
    node.alive = true;
    node.label = labels_.add(label);
    node.labelLength = static_cast<std::uint32_t>(label.size());
    node.parent = parentId;
    node.image = images.image;
    node.selectedImage = images.selected;
    nodes_.push_back(node);
    ++live_;
    Node& added = nodes_.back();
    Node& parent = at(parentId); // after the push: the vector may have moved
    if (where == InsertAt::Sorted && fills_ == 0) {
        insertSorted(id, added, parent);
    } else {
        if (where == InsertAt::Sorted) {
            unsortedParents_.insert(parentId);
        }
        link(id, added, parent, parent.last);
    }
    return TreeItem{handleOf(id - 1)};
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
    return node ? TreeItem{handleOfLink(node->first)} : TreeItem{};
}

TreeItem MemoryTreeControl::nextSibling(TreeItem item) const {
    const Node* node = find(item);
    if (node == nullptr || item == root()) {
        return {};
    }
    // A walk in the tree's order reads the sibling after the nodes below this one; a sorted
    // level's siblings lie anywhere, so the sibling's node is fetched meanwhile.
    if (node->next) {
        __builtin_prefetch(&at(node->next));
    }
    return TreeItem{handleOfLink(node->next)};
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
    std::vector<Link> doomed{static_cast<Link>(item.value & 0xFFFFFFFF)};
    while (!doomed.empty()) {
        const Link id = doomed.back();
        doomed.pop_back();
        Node& doomedNode = at(id);
        for (Link child = doomedNode.first; child; child = at(child).next) {
            doomed.push_back(child);
        }
        if (selection_.value == handleOf(id - 1)) {
            selection_ = {};
        }
        unsortedParents_.erase(id);
        releaseRecord(doomedNode);
        doomedNode = Node{};
        --live_;
    }
}

void MemoryTreeControl::deleteAllItems() {
    releaseRecords();
    // Released, not kept: a tree once wide need not hold its width for good.
    nodes_.release();
    labels_.clear();
    ++generation_;
    Node root;
    root.alive = true;
    nodes_.push_back(root);
    live_ = 1;
    selection_ = {};
    unsortedParents_.clear();
}

void MemoryTreeControl::sortChildren(TreeItem item) {
    Node* parent = find(item ? item : root());
    if (parent == nullptr || parent->childrenSorted) {
        return; // an expansion sorts again a level its fill has sorted
    }
    // The units every label begins with decide nothing; past them each label is folded once,
    // into a key of its next eight units that compares as the labels do wherever they differ
    // there. Only labels alike that far are compared in full. The place among siblings breaks
    // ties, so equal labels keep their order.
    std::size_t shared = parent->first ? at(parent->first).labelLength : 0;
    const std::u16string_view firstLabel = parent->first ? at(parent->first).text() : u"";
    for (Link child = parent->first; child && shared > 0; child = at(child).next) {
        shared = sharedPrefix(firstLabel, at(child).text(), shared);
    }
    struct Child {
        LabelKey key;
        std::uint32_t place = 0;
        Link id = 0;
    };
    std::vector<Child> children;
    for (Link child = parent->first; child; child = at(child).next) {
        children.push_back(Child{labelKeyAt(at(child).text(), shared),
                                 static_cast<std::uint32_t>(children.size()), child});
    }
    const auto before = [this](const Child& a, const Child& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        const int order = compareLabels(at(a.id).text(), at(b.id).text());
        return order != 0 ? order < 0 : a.place < b.place;
    };
    if (!std::is_sorted(children.begin(), children.end(), before)) {
        std::sort(children.begin(), children.end(), before);
        parent->first = parent->last = 0;
        Link previous = 0;
        for (const Child& child : children) {
            link(child.id, at(child.id), *parent, previous);
            previous = child.id;
        }
    }
    parent->childrenSorted = true;
}

void MemoryTreeControl::detachRecords(TreeItem item, const std::function<void(NodeRecord*)>& take) {
    if (item == root()) {
        // Every node but the root is below it: the slots in their order, not the tree's, so
        // emptying a wide tree is one pass over memory.
        for (auto node = nodes_.begin() + 1; node != nodes_.end(); ++node) {
            if (node->alive && node->record) {
                NodeRecord* record = node->record;
                node->record = nullptr;
                take(record);
            }
        }
        return;
    }
    const Node* top = find(item);
    if (top == nullptr) {
        return;
    }
    std::vector<Link> pending;
    for (Link child = top->first; child; child = at(child).next) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        Node& node = at(pending.back());
        pending.pop_back();
        if (NodeRecord* record = node.record) {
            node.record = nullptr;
            take(record);
        }
        for (Link child = node.first; child; child = at(child).next) {
            pending.push_back(child);
        }
    }
}

void MemoryTreeControl::endFill() {
    if (--fills_ > 0) {
        return;
    }
    for (const Link parent : unsortedParents_) {
        sortChildren(TreeItem{handleOf(parent - 1)});
    }
    unsortedParents_.clear();
}

std::u16string MemoryTreeControl::label(TreeItem item) const {
    return std::u16string(labelView(item));
}

std::u16string_view MemoryTreeControl::labelView(TreeItem item) const {
    const Node* node = find(item);
    return node ? node->text() : std::u16string_view();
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
    return node && item != root() ? TreeItem{handleOfLink(node->parent)} : TreeItem{};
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
    const TreeItem target = toParent ? toParent : root();
    Node* source = from.find(fromParent ? fromParent : from.root());
    if (find(target) == nullptr || source == nullptr || &from == this ||
        nodes_.size() + from.live_ >= 0xFFFFFFFFu) {
        return 0;
    }
    takeRecordsOf(from);
    if (live_ == 1 && target == root() && source == &from.nodes_[0] && from.fills_ == 0 &&
        fills_ <= 1) {
        return adoptAll(from);
    }
    std::size_t moved = 0;
    // Each node is made here and linked last below its new parent as its turn comes, so the
    // order stays; an explicit stack, whatever the depth. Labels are copied into this tree's
    // blocks; records, images and marks change hands.
    std::vector<std::pair<Link, Link>> pending; // (the node there, its parent here)
    const Link targetId = static_cast<Link>(target.value & 0xFFFFFFFF);
    for (Link child = source->first; child; child = from.at(child).next) {
        pending.emplace_back(child, targetId);
    }
    std::reverse(pending.begin(), pending.end());
    source->first = source->last = 0;
    source->childrenSorted = true;
    if (!pending.empty()) {
        at(targetId).childrenSorted = false;
    }
    while (!pending.empty()) {
        const auto [there, parentHere] = pending.back();
        pending.pop_back();
        Node& old = from.at(there);
        Node node = old;
        node.label = labels_.add(old.text());
        node.parent = parentHere;
        node.first = node.last = node.next = 0;
        const Link id = linkOf(nodes_.size());
        node.prev = at(parentHere).last;
        nodes_.push_back(node);
        Node& linkedParent = at(parentHere); // after the push: the nodes may have moved
        (linkedParent.last ? at(linkedParent.last).next : linkedParent.first) = id;
        linkedParent.last = id;
        ++live_;
        ++moved;
        const std::size_t children = pending.size();
        for (Link child = old.first; child; child = from.at(child).next) {
            pending.emplace_back(child, id);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(children), pending.end());
        if (from.selection_.value == from.handleOf(there - 1)) {
            from.selection_ = {};
        }
        from.unsortedParents_.erase(there);
        old = Node{};
        --from.live_;
    }
    return moved;
}

std::size_t MemoryTreeControl::adoptAll(MemoryTreeControl& from) {
    // This tree holds its root alone: the other's nodes and labels become this tree's as they
    // are, in a new generation, so no handle made before names one of them.
    const std::size_t moved = from.live_ - 1;
    const std::uint8_t rootMarks = nodes_[0].marks;
    nodes_ = std::move(from.nodes_);
    labels_ = std::move(from.labels_);
    from.labels_.clear();
    unsortedParents_ = std::move(from.unsortedParents_);
    live_ = from.live_;
    ++generation_;
    selection_ = {};
    nodes_[0].marks = rootMarks;
    from.deleteAllItems();
    return moved;
}

void MemoryTreeControl::expand(TreeItem item) {
    if (expanding && find(item)) {
        expanding(item);
    }
}

} // namespace tarnel
