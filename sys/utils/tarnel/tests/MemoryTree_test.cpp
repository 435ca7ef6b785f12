// The in-memory tree: sorted levels, labels that stay put, records handed over, handles that
// go stale, whole levels moved from one tree to another.
#include "KtoText.h"
#include "LabelOrder.h"
#include "MemoryTreeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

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

// Labels alike far beyond the eight units the sort keys on, or alike but for case there, still
// come in the label order, and equal labels in the order they were inserted.
TEST(MemoryTree, ALevelSortsInTheLabelOrderWhateverItsLabelsShare) {
    const std::u16string shared = u"ServerNeighborhoods/Zone001/";
    const std::vector<std::vector<std::u16string>> levels = {
        {shared + u"b", shared + u"a", shared + u"B", shared + u"A", shared + u"a", shared},
        {u"SRV000010x", u"SRV000010", u"srv000010", u"SRV000001", u"SRV0000100", u"SRV00001"},
        {u"abcdefghij", u"abcdefghiJ", u"ABCDEFGHIJ", u"abcdefghi", u"abcdefgh", u"abcdefghij"},
        {u" attr", u"", u"\u00C4rger", u"\u00E4rger", u"zeta", u"Zeta", u""},
        {u"same", u"same", u"same"},
    };
    for (const std::vector<std::u16string>& labels : levels) {
        tarnel::MemoryTreeControl tree;
        {
            tarnel::FillScope fill(tree);
            for (std::size_t i = 0; i < labels.size(); ++i) {
                tree.insertItem(labels[i], tree.root(), tarnel::InsertAt::Sorted,
                                {static_cast<int>(i), static_cast<int>(i)});
            }
        }
        std::vector<std::size_t> expected(labels.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            expected[i] = i;
        }
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            return tarnel::compareLabels(labels[a], labels[b]) < 0;
        });
        std::vector<std::size_t> shown;
        for (auto item = tree.firstChild(tree.root()); item; item = tree.nextSibling(item)) {
            shown.push_back(static_cast<std::size_t>(tree.image(item)));
            EXPECT_EQ(tree.labelView(item), labels[shown.back()]);
        }
        EXPECT_EQ(shown, expected) << kto::toUtf8(labels.front());
    }
}

// Labels are kept in blocks that never move: a view taken early outlives a hundred thousand
// later inserts, and a label longer than a block is kept whole.
TEST(MemoryTree, LabelViewsStayValidWhileTheTreeGrows) {
    tarnel::MemoryTreeControl tree;
    const std::u16string longLabel(100000, u'x');
    const auto first = tree.insertItem(u"first", tree.root(), tarnel::InsertAt::Last);
    const std::u16string_view early = tree.labelView(first);
    const auto longItem = tree.insertItem(longLabel, first, tarnel::InsertAt::Last);
    for (int i = 0; i < 100000; ++i) {
        tree.insertItem(u"label " + kto::toUtf16(std::to_string(i)), first, tarnel::InsertAt::Last);
    }
    EXPECT_EQ(early, u"first");
    EXPECT_EQ(tree.labelView(longItem), longLabel);
    EXPECT_EQ(tree.label(tree.nextSibling(longItem)), u"label 0");
    EXPECT_EQ(tree.labelView(tarnel::TreeItem{}), u"");
}

// Every record below an item, at any depth, is handed over once and its node keeps none; the
// item's own record, records elsewhere and those of deleted nodes are not handed over.
TEST(MemoryTree, DetachingRecordsHandsOverEachRecordBelowOnce) {
    std::vector<int> storage(8);
    const auto record = [&](int i) { return reinterpret_cast<tarnel::NodeRecord*>(&storage[i]); };
    tarnel::MemoryTreeControl tree;
    const auto a = tree.insertItem(u"a", tree.root(), tarnel::InsertAt::Last);
    const auto a1 = tree.insertItem(u"a1", a, tarnel::InsertAt::Last);
    const auto a11 = tree.insertItem(u"a11", a1, tarnel::InsertAt::Last);
    const auto a2 = tree.insertItem(u"a2", a, tarnel::InsertAt::Last);
    const auto b = tree.insertItem(u"b", tree.root(), tarnel::InsertAt::Last);
    const auto gone = tree.insertItem(u"gone", a, tarnel::InsertAt::Last);
    const tarnel::TreeItem items[] = {a, a1, a11, a2, b, gone};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(tree.setItemData(items[i], record(i)));
    }
    tree.deleteItem(gone);
    std::vector<tarnel::NodeRecord*> taken;
    const auto take = [&](tarnel::NodeRecord* r) { taken.push_back(r); };
    tree.detachRecords(a, take);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<tarnel::NodeRecord*>{record(1), record(2), record(3)}));
    EXPECT_EQ(tree.itemData(a), record(0));
    EXPECT_EQ(tree.itemData(a11), nullptr);
    taken.clear();
    tree.detachRecords(tree.root(), take);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<tarnel::NodeRecord*>{record(0), record(4)}));
    taken.clear();
    tree.detachRecords(tree.root(), take);
    tree.detachRecords(gone, take);
    EXPECT_TRUE(taken.empty());
}

// A copy keeps its labels when the tree it was made from is emptied or gone.
TEST(MemoryTree, ACopyHasLabelsOfItsOwn) {
    auto tree = std::make_unique<tarnel::MemoryTreeControl>();
    const auto parent = tree->insertItem(u"parent", tree->root(), tarnel::InsertAt::Last);
    const auto child = tree->insertItem(u"child", parent, tarnel::InsertAt::Last, {3, 4});
    tarnel::MemoryTreeControl copy(*tree);
    tarnel::MemoryTreeControl assigned;
    assigned = *tree;
    tree->deleteAllItems();
    tree.reset();
    for (const tarnel::MemoryTreeControl* each : {&copy, &assigned}) {
        EXPECT_EQ(each->labelView(parent), u"parent");
        EXPECT_EQ(each->label(each->firstChild(parent)), u"child");
        EXPECT_EQ(each->selectedImage(child), 4);
        EXPECT_EQ(each->size(), 2u);
    }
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
// Into a tree with a level of its own, or into an empty one, which takes the other's nodes
// whole: either way in order, with everything they carry, and no handle given out before names
// a moved node.
TEST(MemoryTree, AdoptedNodesMoveWholeInOrderAndLeaveTheSourceEmpty) {
    for (const bool emptyTarget : {false, true}) {
        SCOPED_TRACE(emptyTarget ? "into an empty tree" : "after a node of the tree's own");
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
        const auto own = to.insertItem(u"Z", to.root(), tarnel::InsertAt::Last);
        if (emptyTarget) {
            to.deleteItem(own);
        }
        EXPECT_EQ(to.adoptChildren(from, from.root(), to.root()), nodes);
        EXPECT_EQ(from.size(), 0u);
        EXPECT_FALSE(from.firstChild(from.root()));
        EXPECT_FALSE(from.selection());
        EXPECT_FALSE(from.contains(a));
        EXPECT_EQ(to.size(), nodes + (emptyTarget ? 0 : 1));
        EXPECT_EQ(to.contains(own), !emptyTarget);

        std::vector<std::u16string> top;
        for (auto item = to.firstChild(to.root()); item; item = to.nextSibling(item)) {
            top.push_back(to.label(item));
        }
        auto expected = std::vector<std::u16string>{u"A", u"B", u"deep"};
        if (!emptyTarget) {
            expected.insert(expected.begin(), u"Z");
        }
        EXPECT_EQ(top, expected);
        const auto movedA =
            emptyTarget ? to.firstChild(to.root()) : to.nextSibling(to.firstChild(to.root()));
        EXPECT_EQ(to.image(movedA), 3);
        EXPECT_EQ(to.selectedImage(movedA), 4);
        const auto movedA2 = to.nextSibling(to.firstChild(movedA));
        EXPECT_EQ(to.label(movedA2), u"a2");
        EXPECT_EQ(to.itemData(movedA2), record);
        EXPECT_EQ(to.marks(movedA2), 5);
        EXPECT_EQ(to.label(to.firstChild(movedA2)), u"x");
        EXPECT_EQ(to.parent(to.firstChild(movedA2)), movedA2);
        EXPECT_FALSE(to.selection());

        // A level that took nodes in after its own sorts again when asked.
        to.sortChildren(to.root());
        EXPECT_EQ(to.label(to.firstChild(to.root())), u"A");
        to.setItemData(movedA2, nullptr);
    }
}

} // namespace
