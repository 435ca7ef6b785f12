// The rows a tree shows, worked out from its nodes and their open marks, without a window.
#include "OpenRows.h"
#include "RowSpeech.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarnel::InsertAt;
using tarnel::OpenRows;
using tarnel::TreeItem;

std::vector<std::u16string> shown(const tarnel::MemoryTreeControl& tree, const OpenRows& rows) {
    std::vector<std::u16string> out;
    for (const OpenRows::Row& row : rows.rows()) {
        out.push_back(std::u16string(row.depth, u'.') +
                      std::u16string(tree.label(TreeItem{row.node})));
    }
    return out;
}

void setOpen(tarnel::MemoryTreeControl& tree, TreeItem item, bool open) {
    const std::uint8_t marks = tree.marks(item);
    tree.setMarks(
        item, static_cast<std::uint8_t>(open ? marks | OpenRows::kOpen : marks & ~OpenRows::kOpen));
}

// Rows go depth first below open nodes only; a change is seen once it is said.
TEST(OpenRows, OnlyNodesBelowOpenNodesAreRowsInDepthFirstOrder) {
    tarnel::MemoryTreeControl tree;
    const TreeItem a = tree.insertItem(u"a", tree.root(), InsertAt::Last);
    const TreeItem a1 = tree.insertItem(u"a1", a, InsertAt::Last);
    const TreeItem a1x = tree.insertItem(u"a1x", a1, InsertAt::Last);
    tree.insertItem(u"a2", a, InsertAt::Last);
    tree.insertItem(u"b", tree.root(), InsertAt::Last);
    OpenRows rows(tree);
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(shown(tree, rows), (Names{u"a", u"b"}));
    EXPECT_EQ(rows.rowOf(a1), -1);
    EXPECT_EQ(rows.closedAncestors(a1x), (std::vector<TreeItem>{a1, a}));

    setOpen(tree, a, true);
    setOpen(tree, a1, true);
    EXPECT_EQ(shown(tree, rows), (Names{u"a", u"b"})) << "not yet told";
    rows.changed();
    EXPECT_EQ(shown(tree, rows), (Names{u"a", u".a1", u"..a1x", u".a2", u"b"}));
    EXPECT_TRUE(rows.takeRebuilt());
    EXPECT_FALSE(rows.takeRebuilt());
    EXPECT_EQ(rows.rowOf(a1x), 2);
    EXPECT_EQ(rows.rowOf(tree.root()), -1);
    EXPECT_TRUE(rows.isBelow(a1x, a));
    EXPECT_FALSE(rows.isBelow(a, a1x));

    // Closing a keeps a1 open beneath it, as it shows again when a opens.
    setOpen(tree, a, false);
    rows.changed();
    EXPECT_EQ(shown(tree, rows), (Names{u"a", u"b"}));
    EXPECT_EQ(rows.rowOf(a1x), -1);
    setOpen(tree, a, true);
    rows.changed();
    EXPECT_EQ(rows.rowOf(a1x), 2);
}

// A chain deeper than any stack flattens without recursion.
TEST(OpenRows, AnOpenChainOfAHundredThousandLevelsFlattens) {
    tarnel::MemoryTreeControl tree;
    TreeItem parent = tree.root();
    for (int level = 0; level < 100000; ++level) {
        parent = tree.insertItem(u"d", parent, InsertAt::Last);
        setOpen(tree, parent, true);
    }
    OpenRows rows(tree);
    ASSERT_EQ(rows.rows().size(), 100000u);
    EXPECT_EQ(rows.rows().back().depth, 99999u);
    EXPECT_EQ(rows.rowOf(parent), 99999);
}

// A reader hears each row's level, open state and place among its siblings, worked out again
// when the rows change; the display's leading spaces are not said.
TEST(RowSpeech, EachRowIsSpokenWithItsLevelStateAndPlaceAmongItsSiblings) {
    tarnel::MemoryTreeControl tree;
    const TreeItem a = tree.insertItem(u"a", tree.root(), InsertAt::Last);
    const TreeItem a1 = tree.insertItem(u" a1", a, InsertAt::Last);
    tree.insertItem(u"  value", a1, InsertAt::Last);
    tree.insertItem(u" a2", a, InsertAt::Last);
    tree.insertItem(u"b", tree.root(), InsertAt::Last);
    OpenRows rows(tree);
    tarnel::RowSpeech speech(tree, rows);
    const tarnel::RowSpeechWords words;
    const auto spoken = [&] {
        std::vector<std::u16string> out;
        for (long row = 0; row < static_cast<long>(rows.rows().size()); ++row) {
            out.push_back(tarnel::spokenName(speech.row(row), words));
        }
        return out;
    };
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(spoken(), (Names{u"a, level 1, closed, 1 of 2", u"b, level 1, 2 of 2"}));

    setOpen(tree, a, true);
    rows.changed();
    speech.changed();
    EXPECT_EQ(spoken(), (Names{u"a, level 1, open, 1 of 2", u"a1, level 2, closed, 1 of 2",
                               u"a2, level 2, 2 of 2", u"b, level 1, 2 of 2"}));
    EXPECT_TRUE(speech.row(-1).label.empty());
    EXPECT_TRUE(speech.row(4).label.empty());

    const tarnel::RowSpeechWords german{u"Ebene", u"offen", u"zu", u"von"};
    EXPECT_EQ(tarnel::spokenName(speech.row(1), german), u"a1, Ebene 2, zu, 1 von 2");
}

} // namespace
