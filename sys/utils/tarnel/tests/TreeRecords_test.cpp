// A tree owns the records of its nodes: every way of emptying it frees each record once. Run
// under the address sanitizer, the fills below also show that nothing leaks or is freed twice.
#include "BrowserSession.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "TestStore.h"
#include "TreeFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;
using tarnel::InsertAt;
using tarnel::MemoryTreeControl;
using tarnel::NodeRecord;
using tarnel::TreeItem;

namespace {

// Records that are slots of an array: freeing one notes it, so a record freed twice or never
// shows in the list.
std::vector<NodeRecord*> freed;
void noteFreed(NodeRecord* record) noexcept {
    freed.push_back(record);
}

struct RecordTree {
    int storage[5] = {};
    NodeRecord* record(int i) { return reinterpret_cast<NodeRecord*>(&storage[i]); }
    std::vector<NodeRecord*> all() {
        std::vector<NodeRecord*> records;
        for (int i = 0; i < 5; ++i) {
            records.push_back(record(i));
        }
        std::sort(records.begin(), records.end());
        return records;
    }
    // a (a1 (a11), a2), b; each with a record the tree owns.
    TreeItem a, a1, a11, a2, b;
    void fill(MemoryTreeControl& tree) {
        a = tree.insertItem(u"a", tree.root(), InsertAt::Last);
        a1 = tree.insertItem(u"a1", a, InsertAt::Last);
        a11 = tree.insertItem(u"a11", a1, InsertAt::Last);
        a2 = tree.insertItem(u"a2", a, InsertAt::Last);
        b = tree.insertItem(u"b", tree.root(), InsertAt::Sorted);
        const TreeItem items[] = {a, a1, a11, a2, b};
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(tree.adoptRecord(items[i], tarnel::OwnedRecord(record(i), &noteFreed)));
        }
    }
};

TEST(TreeRecords, EveryWayOfEmptyingATreeFreesEachRecordOnce) {
    struct Case {
        const char* name;
        std::function<void(MemoryTreeControl& tree, RecordTree& records)> empty;
    };
    const Case cases[] = {
        {"a subtree, then the tree",
         [](MemoryTreeControl& tree, RecordTree& r) { tree.deleteItem(r.a); }},
        {"the root", [](MemoryTreeControl& tree, RecordTree&) { tree.deleteItem(tree.root()); }},
        {"all items, twice",
         [](MemoryTreeControl& tree, RecordTree&) {
             tree.deleteAllItems();
             tree.deleteAllItems();
         }},
        {"the tree going", [](MemoryTreeControl&, RecordTree&) {}},
        {"another tree moved over it",
         [](MemoryTreeControl& tree, RecordTree&) { tree = MemoryTreeControl(); }},
        {"a copy made and gone",
         [](MemoryTreeControl& tree, RecordTree&) {
             MemoryTreeControl copy(tree);
             MemoryTreeControl assigned;
             assigned = tree;
             EXPECT_EQ(copy.itemData(copy.firstChild(copy.root())), nullptr);
         }},
        {"a level moved to another tree, both gone",
         [](MemoryTreeControl& tree, RecordTree& r) {
             MemoryTreeControl other;
             EXPECT_EQ(other.adoptChildren(tree, r.a, other.root()), 3u);
             other.deleteItem(other.firstChild(other.root())); // a1 and a11
             EXPECT_EQ(freed.size(), 2u);
         }},
        {"the whole tree moved to an empty one",
         [](MemoryTreeControl& tree, RecordTree&) {
             MemoryTreeControl other;
             EXPECT_EQ(other.adoptChildren(tree, tree.root(), other.root()), 5u);
             tree.deleteAllItems();
             EXPECT_TRUE(freed.empty());
         }},
        {"a level moved node by node within the tree",
         [](MemoryTreeControl& tree, RecordTree& r) {
             EXPECT_EQ(tarnel::MoveLevel(tree, r.a, tree, r.b), 3u);
             EXPECT_EQ(tree.itemData(r.a1), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freed.clear();
        RecordTree records;
        {
            MemoryTreeControl tree;
            records.fill(tree);
            c.empty(tree, records);
        }
        std::sort(freed.begin(), freed.end());
        EXPECT_EQ(freed, records.all());
    }
}

TEST(TreeRecords, ADetachedRecordIsTheCallersAndNotFreedByTheTree) {
    freed.clear();
    RecordTree records;
    std::vector<NodeRecord*> taken;
    {
        MemoryTreeControl tree;
        records.fill(tree);
        tree.detachRecords(records.a, [&](NodeRecord* record) { taken.push_back(record); });
        ASSERT_TRUE(tree.setItemData(records.b, nullptr)); // b's record is let go too
    }
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, std::vector<NodeRecord*>{records.record(0)});
    EXPECT_EQ(taken.size(), 3u);
}

// The browser's own paths: the placeholder an expansion drops, a level read elsewhere and put in,
// a refresh over a filled tree, a cancelled refresh, the session's end.
TEST(TreeRecords, TheBrowsersFillsRefreshesAndExpansionsLeaveNoRecordBehind) {
    TempDir dir;
    StoreBuilder(dir / "main.db").entry("Ctx").entry("Ctx/Inner").entry("Other").write();
    StoreBuilder(dir / "lhc.db").entry("Cached").write();
    DataSources sources{dir, dir / "main.db", dir / "lhc.db"};
    MemoryTreeControl mainTree;
    MemoryTreeControl cacheTree;
    tarnel::MemoryListControl contexts;
    tarnel::MemoryListControl uids;
    tarnel::BrowserHooks hooks;
    tarnel::BrowserSession session({mainTree, cacheTree, contexts, uids}, hooks);
    session.currentTab = tarnel::kTabDirectory;
    session.Refresh();
    session.Refresh(); // over a filled tree
    TreeItem ctx = mainTree.firstChild(mainTree.root());
    ASSERT_EQ(mainTree.label(mainTree.firstChild(ctx)), tarnel::kPlaceholderLabel);

    // The expansion read as a walk does: into a level of its own, then put in.
    KTO_PS_Directory reader;
    ASSERT_EQ(reader.OpenDataSource(nullptr, 0, 0), KTO_OK);
    tarnel::FillContext context{reader, 1, &hooks};
    MemoryTreeControl level;
    tarnel::FillExpansion(level.root(), mainTree.itemData(ctx)->dn(), level, context);
    EXPECT_EQ(session.FinishExpanding(mainTree, ctx, level, KTO_OK), KTO_OK);
    EXPECT_EQ(mainTree.label(mainTree.firstChild(ctx)).rfind(u"Inner", 0), 0u);
    EXPECT_EQ(level.size(), 0u);
    // A second level for a node already open goes with its tree.
    tarnel::FillExpansion(level.root(), u"Ctx", level, context);
    session.FinishExpanding(mainTree, ctx, level, KTO_OK);

    // The expansion of the window thread drops the placeholder itself.
    const TreeItem other = mainTree.nextSibling(ctx);
    session.OnExpanding(mainTree, other);
    EXPECT_NE(mainTree.label(mainTree.firstChild(other)), tarnel::kPlaceholderLabel);

    // A refresh read elsewhere and stopped leaves the tree empty.
    ASSERT_TRUE(session.BeginTreeRefresh(tarnel::kTabDirectory));
    tarnel::FillTree(level.root(), u"", level, context);
    session.FinishTreeRefresh(tarnel::kTabDirectory, level, 2, KTO_OK, true);
    EXPECT_EQ(mainTree.size(), 0u);
    EXPECT_EQ(level.size(), 0u);
    session.currentTab = tarnel::kTabLhc;
    session.Refresh();
    reader.CloseDataSource();
}

} // namespace
