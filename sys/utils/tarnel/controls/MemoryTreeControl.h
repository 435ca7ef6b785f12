// A tree control in memory: for the headless front end and the tests.
#pragma once

#include "TreeControl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnel {

class MemoryTreeControl final : public TreeControl {
public:
    MemoryTreeControl();

    TreeItem root() const override { return TreeItem{handleOf(0)}; }
    void setImage(TreeItem item, int image, int selectedImage) override;
    bool setItemData(TreeItem item, NodeRecord* record) override;
    NodeRecord* itemData(TreeItem item) const override;
    TreeItem firstChild(TreeItem item) const override;
    TreeItem nextSibling(TreeItem item) const override;
    TreeItem selection() const override { return selection_; }
    TreeItem parent(TreeItem item) const override;
    std::u16string label(TreeItem item) const override;
    void deleteItem(TreeItem item) override;
    void deleteAllItems() override;
    void sortChildren(TreeItem item) override;
    MemoryTreeControl* memoryNodes() override { return this; }

    // Moves every node below `fromParent` of `from` to the end of `toParent`'s children here, in
    // their order, with their labels, images, records and marks, none of them copied; `from`
    // keeps `fromParent` without children. Returns how many nodes moved.
    std::size_t adoptChildren(MemoryTreeControl& from, TreeItem fromParent, TreeItem toParent);

    // What a window would show and do; for front ends and tests.
    int image(TreeItem item) const override;
    int selectedImage(TreeItem item) const;
    bool contains(TreeItem item) const { return find(item) != nullptr; }
    // The label without a copy; valid until the node changes or goes.
    std::u16string_view labelView(TreeItem item) const;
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
    struct Node {
        bool alive = false;
        std::u16string label;
        std::uintptr_t parent = 0;
        std::uintptr_t first = 0;
        std::uintptr_t last = 0;
        std::uintptr_t prev = 0;
        std::uintptr_t next = 0;
        int image = kNoImage;
        int selectedImage = kNoImage;
        NodeRecord* record = nullptr;
        bool childrenSorted = true; // no child linked in since they were last sorted
        std::uint8_t marks = 0;
    };
    const Node* find(TreeItem item) const;
    Node* find(TreeItem item);
    void link(std::uintptr_t id, Node& node, Node& parent, std::uintptr_t after);
    void unlink(Node& node);
    TreeItem insertSorted(std::uintptr_t id, Node& node, Node& parent);

    Node& at(std::uintptr_t handle) { return nodes_[(handle & 0xFFFFFFFF) - 1]; }
    const Node& at(std::uintptr_t handle) const { return nodes_[(handle & 0xFFFFFFFF) - 1]; }

    std::vector<Node> nodes_;
    std::size_t live_ = 0;
    std::uint32_t generation_ = 1;
    TreeItem selection_;
    int fills_ = 0;
    std::unordered_set<std::uintptr_t> unsortedParents_;
    int failItemData_ = 0;
};

} // namespace tarnel
