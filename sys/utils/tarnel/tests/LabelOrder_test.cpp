#include "LabelOrder.h"
#include "MemoryTreeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(LabelOrder, CaseInsensitiveThenCodeUnitWithSpacesFirst) {
    const std::vector<std::u16string> sorted = {u" Attr", u" attr",  u" zeta", u"0x1",  u"Alpha",
                                                u"alpha", u"alpha2", u"Beta",  u"beta", u"Zulu",
                                                u"zulu",  u"Ärger",  u"ärger", u"€"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(tarnel::compareLabels(sorted[i], sorted[i + 1]), 0) << i << " before " << i + 1;
        EXPECT_GT(tarnel::compareLabels(sorted[i + 1], sorted[i]), 0);
    }
    EXPECT_EQ(tarnel::compareLabels(u"Same", u"Same"), 0);
}

TEST(MemoryTree, SortedInsertsWithinAFillSortOnceAtItsEnd) {
    tarnel::MemoryTreeControl tree;
    const auto parent = tree.insertItem(u"parent", tree.root(), tarnel::InsertAt::Last);
    tree.insertItem(u" attr", parent, tarnel::InsertAt::Last);
    {
        tarnel::FillScope fill(tree);
        for (const char16_t* label : {u"c", u"A", u"b", u"a"}) {
            tree.insertItem(label, parent, tarnel::InsertAt::Sorted);
        }
        std::u16string during;
        for (auto item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
            during += tree.label(item) + u",";
        }
        EXPECT_EQ(during, u" attr,c,A,b,a,");
    }
    tree.insertItem(u"B", parent, tarnel::InsertAt::Sorted); // outside a fill: at once
    std::u16string after;
    for (auto item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
        after += tree.label(item) + u",";
    }
    EXPECT_EQ(after, u" attr,A,a,B,b,c,");
}

TEST(MemoryTree, StaleHandlesAreHarmless) {
    tarnel::MemoryTreeControl tree;
    const auto item = tree.insertItem(u"x", tree.root(), tarnel::InsertAt::Last);
    const auto child = tree.insertItem(u"y", item, tarnel::InsertAt::Last);
    tree.select(child);
    tree.deleteItem(item);
    EXPECT_FALSE(tree.contains(child));
    EXPECT_FALSE(tree.selection());
    EXPECT_FALSE(tree.setItemData(child, nullptr));
    EXPECT_EQ(tree.itemData(child), nullptr);
    EXPECT_FALSE(tree.firstChild(child));
    EXPECT_FALSE(tree.insertItem(u"z", child, tarnel::InsertAt::Last));
    EXPECT_EQ(tree.size(), 0u);
}

// Nodes handed from one tree to another keep their order, labels, images, records and marks
// below whatever the target held, the source keeps none, and no depth is too deep.
TEST(MemoryTree, AdoptedNodesMoveWholeInOrderAndLeaveTheSourceEmpty) {
    tarnel::MemoryTreeControl from;
    const auto a = from.insertItem(u"A", from.root(), tarnel::InsertAt::Last, {3, 4});
    from.insertItem(u"a1", a, tarnel::InsertAt::Last);
    const auto a2 = from.insertItem(u"a2", a, tarnel::InsertAt::Last);
    from.insertItem(u"x", a2, tarnel::InsertAt::Last);
    from.insertItem(u"B", from.root(), tarnel::InsertAt::Last);
    auto* record = reinterpret_cast<tarnel::NodeRecord*>(std::uintptr_t{0x1000});
    ASSERT_TRUE(from.setItemData(a2, record));
    from.setMarks(a2, 5);
    from.select(a2);
    tarnel::TreeItem deep = from.insertItem(u"deep", from.root(), tarnel::InsertAt::Last);
    for (int level = 0; level < 100000; ++level) {
        deep = from.insertItem(u"d", deep, tarnel::InsertAt::Last);
    }
    const std::size_t nodes = from.size();

    tarnel::MemoryTreeControl to;
    to.insertItem(u"Z", to.root(), tarnel::InsertAt::Last);
    EXPECT_EQ(to.adoptChildren(from, from.root(), to.root()), nodes);
    EXPECT_EQ(from.size(), 0u);
    EXPECT_FALSE(from.firstChild(from.root()));
    EXPECT_FALSE(from.selection());
    EXPECT_EQ(to.size(), nodes + 1);

    std::vector<std::u16string> top;
    for (auto item = to.firstChild(to.root()); item; item = to.nextSibling(item)) {
        top.push_back(to.label(item));
    }
    EXPECT_EQ(top, (std::vector<std::u16string>{u"Z", u"A", u"B", u"deep"}));
    const auto movedA = to.nextSibling(to.firstChild(to.root()));
    EXPECT_EQ(to.image(movedA), 3);
    EXPECT_EQ(to.selectedImage(movedA), 4);
    const auto movedA2 = to.nextSibling(to.firstChild(movedA));
    EXPECT_EQ(to.label(movedA2), u"a2");
    EXPECT_EQ(to.itemData(movedA2), record);
    EXPECT_EQ(to.marks(movedA2), 5);
    EXPECT_EQ(to.label(to.firstChild(movedA2)), u"x");
    EXPECT_EQ(to.parent(to.firstChild(movedA2)), movedA2);

    // The target's level took nodes in after its own, so it sorts again when asked.
    to.sortChildren(to.root());
    EXPECT_EQ(to.label(to.firstChild(to.root())), u"A");
    to.setItemData(movedA2, nullptr);
}

} // namespace
