// A tree control in memory: for the headless front end and the tests.
#pragma once

#include "TreeControl.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnel {

class MemoryTreeControl final : public TreeControl {
public:
    MemoryTreeControl();
    // A copy has labels of its own, and no records: those stay with the tree that owns them.
    // Handles of the one stay handles of the other.
    MemoryTreeControl(const MemoryTreeControl& other);
    MemoryTreeControl& operator=(const MemoryTreeControl& other);
    MemoryTreeControl(MemoryTreeControl&&) = default;
    MemoryTreeControl& operator=(MemoryTreeControl&& other) noexcept;
    ~MemoryTreeControl() override { releaseRecords(); }

    TreeItem root() const override { return TreeItem{handleOf(0)}; }
    void setImage(TreeItem item, int image, int selectedImage) override;
    bool setItemData(TreeItem item, NodeRecord* record) override;
    NodeRecord* itemData(TreeItem item) const override;
    TreeItem firstChild(TreeItem item) const override;
    TreeItem nextSibling(TreeItem item) const override;
    TreeItem selection() const override { return selection_; }
    TreeItem parent(TreeItem item) const override;
    std::u16string label(TreeItem item) const override;
    // The label without a copy; it stays valid until the tree is emptied or destroyed.
    std::u16string_view labelView(TreeItem item) const;
    void deleteItem(TreeItem item) override;
    void deleteAllItems() override;
    void sortChildren(TreeItem item) override;
    MemoryTreeControl* memoryNodes() override { return this; }

    // From now on the tree frees the records its nodes hold with `deleter` (adoptRecord says it).
    void ownRecords(RecordDeleter deleter) noexcept { deleter_ = deleter; }
    RecordDeleter recordDeleter() const noexcept { return deleter_; }

    // Moves every node below `fromParent` of `from` to the end of `toParent`'s children here, in
    // their order, with their labels, images, records (this tree owns them then) and marks; `from`
    // keeps `fromParent` without children. Into a tree that holds only its root, the whole of
    // `from` moves at once: both trees then start a new generation, so every handle given out
    // before (of either root too) is stale, and neither keeps a selection. Returns how many nodes
    // moved.
    std::size_t adoptChildren(MemoryTreeControl& from, TreeItem fromParent, TreeItem toParent);
    void detachRecords(TreeItem item, const std::function<void(NodeRecord*)>& take) override;

    // What a window would show and do; for front ends and tests.
    int image(TreeItem item) const override;
    int selectedImage(TreeItem item) const;
    bool contains(TreeItem item) const { return find(item) != nullptr; }
    // A few bits a view keeps on each node (open, bold); they go with the node.
    std::uint8_t marks(TreeItem item) const;
    void setMarks(TreeItem item, std::uint8_t marks);
    std::size_t size() const { return live_ - 1; }
    void select(TreeItem item) { selection_ = item; }
    // Fires `expanding` for the item, as a click on its button would.
    void expand(TreeItem item);
    std::function<void(TreeItem)> expanding;

    // Makes the next `count` item-data attaches fail, as a control may.
    void failItemData(int count) { failItemData_ = count; }

protected:
    TreeItem insert(std::u16string_view label, TreeItem parent, InsertAt where,
                    NodeImages images) override;
    void beginFill() override { ++fills_; }
    void endFill() override;

private:
    // A handle is the node's slot and the generation of the tree it was made in: slots are not
    // reused while a generation lasts, and emptying the tree starts a new one, so a stale
    // handle never names another node.
    std::uintptr_t handleOf(std::size_t slot) const {
        return (static_cast<std::uintptr_t>(generation_) << 32) | (slot + 1);
    }
    // Links between nodes are slots plus one, 0 for none, so that a node stays small: a wide
    // level is hundreds of thousands of them.
    using Link = std::uint32_t;
    struct Node {
        const char16_t* label = nullptr; // in labels_, for as long as the generation lasts
        NodeRecord* record = nullptr;
        std::uint32_t labelLength = 0;
        Link parent = 0;
        Link first = 0;
        Link last = 0;
        Link prev = 0;
        Link next = 0;
        int image = kNoImage;
        int selectedImage = kNoImage;
        bool alive = false;
        bool childrenSorted = true; // no child linked in since they were last sorted
        std::uint8_t marks = 0;

        std::u16string_view text() const noexcept { return {label, labelLength}; }
    };
    // The labels of a generation, in blocks that never move, released together when the tree
    // is emptied.
    class LabelStore {
    public:
        const char16_t* add(std::u16string_view label);
        void clear() noexcept;

    private:
        std::vector<std::unique_ptr<char16_t[]>> blocks_;
        char16_t* free_ = nullptr;
        std::size_t room_ = 0;
        std::size_t nextBlockUnits_ = std::size_t{1} << 15;
    };

    // The nodes in one block grown with realloc, which moves a large block by remapping its
    // pages, not by copying them, and touches no memory it does not need.
    class NodeStore {
    public:
        NodeStore() = default;
        NodeStore(const NodeStore& other);
        NodeStore& operator=(const NodeStore& other);
        NodeStore(NodeStore&& other) noexcept;
        NodeStore& operator=(NodeStore&& other) noexcept;
        ~NodeStore() { std::free(nodes_); }

        std::size_t size() const noexcept { return size_; }
        Node& operator[](std::size_t slot) noexcept { return nodes_[slot]; }
        const Node& operator[](std::size_t slot) const noexcept { return nodes_[slot]; }
        Node& back() noexcept { return nodes_[size_ - 1]; }
        Node* begin() noexcept { return nodes_; }
        Node* end() noexcept { return nodes_ + size_; }
        void push_back(const Node& node);
        void release() noexcept;

    private:
        Node* nodes_ = nullptr;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    Link linkOf(std::size_t slot) const noexcept { return static_cast<Link>(slot + 1); }
    std::uintptr_t handleOfLink(Link link) const { return link ? handleOf(link - 1) : 0; }
    const Node* find(TreeItem item) const;
    Node* find(TreeItem item);
    void link(Link id, Node& node, Node& parent, Link after);
    void unlink(Node& node);
    void insertSorted(Link id, Node& node, Node& parent);

    std::size_t adoptAll(MemoryTreeControl& from);
    void takeRecordsOf(const MemoryTreeControl& from) noexcept;
    // Frees every record the nodes hold, where the tree owns them.
    void releaseRecords() noexcept;
    void releaseRecord(Node& node) noexcept;
    Node& at(Link link) { return nodes_[link - 1]; }
    const Node& at(Link link) const { return nodes_[link - 1]; }

    NodeStore nodes_;
    LabelStore labels_;
    std::size_t live_ = 0;
    std::uint32_t generation_ = 1;
    TreeItem selection_;
    int fills_ = 0;
    std::unordered_set<Link> unsortedParents_;
    int failItemData_ = 0;
    RecordDeleter deleter_ = nullptr; // null: the tree owns no records yet
};

} // namespace tarnel
