#include "LabelOrder.h"
#include "MemoryTreeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
