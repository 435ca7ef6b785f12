/*
 * Tests how FillTree and OnExpanding build the browser's tree from a store, using an in-memory
 * tree control. FillTree adds the top entries, each with its attributes and values or else a
 * placeholder; OnExpanding then replaces the placeholder with real children, once per node,
 * steered by the state in the node's record. The tests cover labels, images, order, failed
 * searches, refused records, and DNs longer than the record's fixed array. The last test leaves
 * the tree aside and makes and frees node records on several threads.
 */
#include "KtoText.h"
#include "LabelOrder.h"
#include "MemoryTreeControl.h"
#include "TestStore.h"
#include "TreeFill.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kto::littleEndian;
using kto::testing::DataSources;
using kto::testing::keyOfKind;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;
using tarnel::MemoryTreeControl;
using tarnel::NodeState;
using tarnel::TreeItem;

namespace {

// Each test starts with a tree filled to its first level from a small store. hooks and directory
// are declared before context, which takes them at construction.
class TreeFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Attributes belong to the entry named just before them. beta is stored ahead of Alpha and
        // its attributes are out of alphabetical order, so delivery order and sorted order can be
        // told apart.
        StoreBuilder(store)
            .entry("beta", "CLASS-Server", 1, keyOfKind(11))
            .text("KTOSrvBrowserName", "srv")
            .attribute("Flags", 6, {littleEndian(3, 4)}, 1)
            .attribute("Ports", 11, {littleEndian(8080, 2), littleEndian(8443, 2)})
            .entry("Alpha", "CLASS-Container")
            .entry("Alpha/child a")
            .text("Name", "a")
            .entry("Alpha/Child B")
            .entry("Alpha/Child B/Grand")
            .entry("beta/Sub")
            .write();
        // Set before FillTree runs, so that messages from the first fill are caught as well.
        hooks.message = [this](std::u16string_view text) { messages.emplace_back(text); };
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        tarnel::FillTree(tree.root(), u"", tree, context);
    }

    // The labels of the direct children, in the tree's present order.
    std::vector<std::u16string> labels(TreeItem parent) const {
        std::vector<std::u16string> out;
        for (TreeItem item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
            out.push_back(tree.label(item));
        }
        return out;
    }

    // Finds the first child whose label starts with prefix, or returns an empty item. Attribute
    // labels begin with a space, so the prefix must have it too.
    TreeItem child(TreeItem parent, std::u16string_view prefix) const {
        for (TreeItem item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
            if (tree.label(item).rfind(prefix, 0) == 0) {
                return item;
            }
        }
        return {};
    }

    void expand(TreeItem node) { tarnel::OnExpanding(node, tree, context); }

    // Writes to the store file by SQL, past the open directory. The parent is found by name alone,
    // so that name must be unique in the store or one row is added per match; neither name may
    // contain a single quote.
    void addEntryBehindTheBrowsersBack(const char* parentName, const char* name) {
        const std::string sql =
            "INSERT INTO entries(parent, name, class, tag, key) SELECT id, '" + std::string(name) +
            "', 'CLASS-Test', 0, 0 FROM entries WHERE name = '" + parentName + "'";
        kto::testing::runSql(store, sql);
    }

    TempDir dir;
    std::filesystem::path store = dir / "main.db";
    DataSources sources{dir, store};
    KTO_PS_Directory directory;
    MemoryTreeControl tree;
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
    std::vector<std::u16string> messages;
};

TEST_F(TreeFillTest, RootFillShowsEntriesWithAttributesValuesAndPlaceholders) {
    EXPECT_EQ(labels(tree.root()), (std::vector<std::u16string>{u"Alpha[CLASS-Container][0]",
                                                                u"beta[CLASS-Server][1] (srv)"}));
    const TreeItem alpha = child(tree.root(), u"Alpha");
    const TreeItem beta = child(tree.root(), u"beta");
    for (const TreeItem entry : {alpha, beta}) {
        EXPECT_EQ(tree.image(entry), tarnel::kImageEntry);
        EXPECT_EQ(tree.selectedImage(entry), tarnel::kImageEntry);
        ASSERT_NE(tree.itemData(entry), nullptr);
        EXPECT_EQ(tree.itemData(entry)->state, NodeState::EntryUnfilled);
        EXPECT_EQ(tree.itemData(entry)->searchOption, 1u);
    }
    EXPECT_EQ(tree.itemData(alpha)->pathView(), u"Alpha");

    // Alpha has no attributes to show, so a placeholder child stands in until the entry is opened.
    EXPECT_EQ(labels(alpha), std::vector<std::u16string>{u"Dummy node"});
    const TreeItem placeholder = tree.firstChild(alpha);
    EXPECT_EQ(tree.image(placeholder), tarnel::kNoImage);
    EXPECT_EQ(tree.itemData(placeholder)->state, NodeState::Placeholder);
    EXPECT_EQ(tree.itemData(placeholder)->searchOption, 0u);

    // Attributes in delivery order, flagged ones with their own image, values below them.
    EXPECT_EQ(labels(beta),
              (std::vector<std::u16string>{u" KTOSrvBrowserName", u" Flags", u" Ports"}));
    EXPECT_EQ(tree.image(child(beta, u" KTOSrvBrowserName")), tarnel::kImageAttribute);
    EXPECT_EQ(tree.image(child(beta, u" Flags")), tarnel::kImageFlaggedAttribute);
    const TreeItem ports = child(beta, u" Ports");
    // Two-byte little-endian values shown in hex: 8080 is 0x1F90 and 8443 is 0x20FB.
    EXPECT_EQ(labels(ports), (std::vector<std::u16string>{u"0x1F90", u"0x20FB"}));
    const TreeItem value = tree.firstChild(ports);
    EXPECT_EQ(tree.image(value), tarnel::kImageValue);
    EXPECT_EQ(tree.itemData(value)->state, NodeState::Leaf);
    EXPECT_EQ(tree.itemData(ports)->state, NodeState::Leaf);
    // Only entry nodes carry a path; an attribute node's record has an empty one.
    EXPECT_TRUE(tree.itemData(ports)->pathView().empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(TreeFillTest, ExpansionFillsTheNotifiedNodeAndSortsAttributesFirst) {
    const TreeItem alpha = child(tree.root(), u"Alpha");
    const TreeItem beta = child(tree.root(), u"beta");
    tree.select(beta); // the selection is not the node being expanded
    expand(alpha);
    // "child a" comes before "Child B", so case does not decide the order; by plain code units the
    // capital C would come first.
    EXPECT_EQ(labels(alpha),
              (std::vector<std::u16string>{u"child a[CLASS-Test][0]", u"Child B[CLASS-Test][0]"}));
    EXPECT_EQ(tree.itemData(alpha)->state, NodeState::EntryFilled);
    EXPECT_EQ(tree.itemData(child(alpha, u"Child B"))->pathView(), u"Alpha/Child B");
    // beta was selected while Alpha was expanded and must still show its three attributes, without
    // the entry Sub.
    EXPECT_EQ(labels(beta).size(), 3u);

    expand(beta);
    // Expansion also sorts: Flags moves ahead of KTOSrvBrowserName, and the leading space of
    // attribute labels keeps them before the entries.
    EXPECT_EQ(labels(beta), (std::vector<std::u16string>{u" Flags", u" KTOSrvBrowserName",
                                                         u" Ports", u"Sub[CLASS-Test][0]"}));
    const TreeItem grandParent = child(alpha, u"Child B");
    expand(grandParent);
    EXPECT_EQ(labels(grandParent), std::vector<std::u16string>{u"Grand[CLASS-Test][0]"});
    EXPECT_EQ(tree.itemData(tree.firstChild(grandParent))->pathView(), u"Alpha/Child B/Grand");
}

TEST_F(TreeFillTest, AFilledNodeIsNeverSearchedAgain) {
    const TreeItem alpha = child(tree.root(), u"Alpha");
    expand(alpha);
    // Added after the first expansion, so a second search would bring three children instead of
    // two.
    addEntryBehindTheBrowsersBack("Alpha", "Late");
    expand(alpha);
    expand(alpha); // collapsing sends the same notification
    EXPECT_EQ(labels(alpha).size(), 2u);

    // A fresh fill does see the new entry, so the store change is real.
    tree.deleteAllItems();
    tarnel::FillTree(tree.root(), u"", tree, context);
    // Deleting the items made the old handle useless, so Alpha is looked up anew.
    const TreeItem again = child(tree.root(), u"Alpha");
    expand(again);
    EXPECT_EQ(labels(again).size(), 3u);
}

// A search that fails still marks the node as filled. Opening the data source again changes
// nothing: the second expansion does not search, and Sub stays out of the tree.
TEST_F(TreeFillTest, AFailedSearchLeavesTheNodeFilledAndEmpty) {
    const TreeItem beta = child(tree.root(), u"beta");
    directory.CloseDataSource();
    expand(beta);
    EXPECT_EQ(tree.itemData(beta)->state, NodeState::EntryFilled);
    EXPECT_EQ(labels(beta).size(), 3u); // the attributes only
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    expand(beta);
    EXPECT_EQ(labels(beta).size(), 3u);
}

TEST_F(TreeFillTest, NodesThatAreNotUnfilledEntriesFillNothing) {
    const TreeItem alpha = child(tree.root(), u"Alpha");
    const TreeItem beta = child(tree.root(), u"beta");
    const TreeItem ports = child(beta, u" Ports");
    const TreeItem placeholder = tree.firstChild(alpha);

    expand(ports);
    EXPECT_EQ(labels(ports), (std::vector<std::u16string>{u"0x1F90", u"0x20FB"}));
    expand(tree.firstChild(ports));
    EXPECT_FALSE(tree.firstChild(tree.firstChild(ports)));
    // A placeholder has no DN: expanding it must not search from an empty base.
    expand(placeholder);
    EXPECT_FALSE(tree.firstChild(placeholder));
    EXPECT_EQ(labels(tree.root()).size(), 2u);
    // An empty item and a handle that belongs to no node must both be tolerated; the check is that
    // the calls return.
    expand(TreeItem{});
    expand(TreeItem{999999});
}

TEST_F(TreeFillTest, ARefusedAttachIsReportedAndTheNodeStaysWithoutARecord) {
    // Clears the tree SetUp filled, so that the refusal hits the first record of a new fill.
    tree.deleteAllItems();
    tree.failItemData(1); // the first entry node: "Alpha" is delivered second, "beta" first
    tarnel::FillTree(tree.root(), u"", tree, context);
    EXPECT_EQ(messages, std::vector<std::u16string>{u"error on set item data"});
    const TreeItem beta = child(tree.root(), u"beta");
    EXPECT_EQ(tree.itemData(beta), nullptr);
    // The refused record costs the node its data, not its attributes, which are still added below
    // it.
    EXPECT_EQ(labels(beta).size(), 3u);
    expand(beta); // no record to read: only sorted
    EXPECT_EQ(labels(beta).front(), u" Flags");
}

TEST_F(TreeFillTest, DetachingLeavesNoRecordAnywhere) {
    // Both entries are expanded first, so filled and unfilled entries, attributes, values and
    // placeholders are all present when the records are detached.
    expand(child(tree.root(), u"Alpha"));
    expand(child(tree.root(), u"beta"));
    tree.detachRecords(tree.root(), tarnel::DeleteRecord);
    std::vector<TreeItem> pending{tree.root()};
    std::size_t visited = 0;
    while (!pending.empty()) {
        const TreeItem item = pending.back();
        pending.pop_back();
        for (TreeItem c = tree.firstChild(item); c; c = tree.nextSibling(c)) {
            EXPECT_EQ(tree.itemData(c), nullptr);
            pending.push_back(c);
            ++visited;
        }
    }
    // The walk has to reach each node below the root, or a record left behind could go unnoticed.
    EXPECT_EQ(visited, tree.size());
}

TEST(TreeFillLimits, LongDnsAreCutInTheRecordAndWideLevelsComeSorted) {
    TempDir dir;
    StoreBuilder builder(dir / "main.db");
    const std::string longName(300, 'd');
    builder.entry(longName).entry(longName + "/x");
    for (int i = 2999; i >= 0; --i) {
        // 7919 has no factor in common with 3000, so the products modulo 3000 hit each number from
        // 0 to 2999 once, in scrambled order: i = 1 gives 1919, i = 2 gives 838. The sort
        // therefore has real work to do.
        builder.entry("E" + std::to_string(i * 7919 % 3000));
    }
    builder.write();
    DataSources sources(dir, dir / "main.db");
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    MemoryTreeControl tree;
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
    tarnel::FillTree(tree.root(), u"", tree, context);
    // The long entry and the 3000 others, each with a placeholder; the entry x below the long one
    // is not in the tree yet.
    EXPECT_EQ(tree.size(), 3001u * 2);
    std::u16string previous;
    TreeItem longEntry;
    for (TreeItem item = tree.firstChild(tree.root()); item; item = tree.nextSibling(item)) {
        EXPECT_LE(tarnel::compareLabels(previous, tree.label(item)), 0);
        previous = tree.label(item);
        if (previous[0] == u'd') {
            longEntry = item;
        }
    }
    ASSERT_TRUE(longEntry);
    // The record's array holds 255 of the 300 units.
    EXPECT_EQ(tree.itemData(longEntry)->pathView(), std::u16string(255, u'd'));
    // Expansion searches below the whole DN, not the cut one.
    tarnel::OnExpanding(longEntry, tree, context);
    ASSERT_TRUE(tree.firstChild(longEntry));
    EXPECT_EQ(tree.label(tree.firstChild(longEntry)), u"x[CLASS-Test][0]");
}

// Expands the entry child of `parent` whose label starts with `name` and returns it.
TreeItem expandChild(MemoryTreeControl& tree, TreeItem parent, const std::string& name,
                     tarnel::FillContext& context) {
    // The bracket that opens the class part ends the name, so looking for "ab" does not stop at
    // "abcd".
    const std::u16string prefix = kto::toUtf16(name) + u"[";
    for (TreeItem item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
        if (tree.label(item).rfind(prefix, 0) == 0) {
            tarnel::OnExpanding(item, tree, context);
            return item;
        }
    }
    // Marks the test as failed but does not end it; callers get an empty item back.
    ADD_FAILURE() << "no child " << name;
    return {};
}

std::vector<std::u16string> entryLabels(const MemoryTreeControl& tree, TreeItem parent) {
    std::vector<std::u16string> out;
    for (TreeItem item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
        // Attribute labels start with a space, and no entry name in these tests does.
        if (tree.label(item)[0] != u' ') {
            out.push_back(tree.label(item));
        }
    }
    return out;
}

// Tests write their own store and then call open(), since the file must exist by then. An ASSERT
// inside open() leaves that helper only, not the test.
class LongDnTest : public ::testing::Test {
protected:
    void open() {
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        tarnel::FillTree(tree.root(), u"", tree, context);
    }
    TempDir dir;
    DataSources sources{dir, dir / "main.db"};
    KTO_PS_Directory directory;
    MemoryTreeControl tree;
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
};

// The parent's 252 units, the slash and "ab" make 255. Both records thus show the same cut path,
// and the children prove that expansion used the whole DN of each.
TEST_F(LongDnTest, ACutDnNeverExpandsIntoAnotherEntry) {
    // "P/ab" fills the record exactly; "P/abcd" cut to the record's size reads "P/ab".
    const std::string parent(252, 'p');
    StoreBuilder(dir / "main.db")
        .entry(parent)
        .entry(parent + "/ab")
        .entry(parent + "/ab/below ab")
        .entry(parent + "/abcd")
        .entry(parent + "/abcd/below abcd")
        .write();
    open();
    const TreeItem p = expandChild(tree, tree.root(), parent, context);
    const TreeItem ab = expandChild(tree, p, "ab", context);
    const TreeItem abcd = expandChild(tree, p, "abcd", context);
    EXPECT_EQ(tree.itemData(abcd)->pathView(), tree.itemData(ab)->pathView());
    EXPECT_EQ(entryLabels(tree, ab), std::vector<std::u16string>{u"below ab[CLASS-Test][0]"});
    EXPECT_EQ(entryLabels(tree, abcd), std::vector<std::u16string>{u"below abcd[CLASS-Test][0]"});
}

TEST_F(LongDnTest, ACutThatEndsInALoneEscapeNamesNoEntryAndExpansionStillReachesIt) {
    // The child's DN is 250 'q', '/', "abc\/efg": the record's 255 units end in the '\'.
    const std::string parent(250, 'q');
    StoreBuilder(dir / "main.db")
        .entry(parent)
        .entry(parent + "/abc\\/efg")
        .entry(parent + "/abc\\/efg/deep")
        .entry(parent + "/abc")
        .entry(parent + "/abc/wrong")
        .write();
    open();
    const TreeItem q = expandChild(tree, tree.root(), parent, context);
    const TreeItem slashed = expandChild(tree, q, "abc/efg", context);
    const std::u16string_view cut = tree.itemData(slashed)->pathView();
    ASSERT_EQ(cut.size(), tarnel::kPathCapacity - 1);
    EXPECT_EQ(cut.back(), u'\\');
    // Such a DN is malformed: a search below it fails rather than finding another entry.
    const std::u16string cutDn(cut);
    KTO_DIR_SearchHelper search(directory, 1, cutDn.c_str(), 1, u"*", u"*");
    std::uint32_t count = 0;
    EXPECT_LT(search.Search(count), 0);
    EXPECT_EQ(entryLabels(tree, slashed), std::vector<std::u16string>{u"deep[CLASS-Test][0]"});
}

TEST_F(LongDnTest, DnsThousandsOfUnitsLongBrowseAtEveryLevel) {
    // Each level holds a long name and the same name with one more letter, so every DN shares
    // its first 255 units with its sibling's.
    constexpr int kLevels = 8;
    StoreBuilder builder(dir / "main.db");
    std::string dn;
    std::vector<std::string> names;
    for (int level = 0; level < kLevels; ++level) {
        const std::string name(600, static_cast<char>('a' + level));
        const std::string base = dn.empty() ? "" : dn + "/";
        // The longer sibling is stored first, so delivery order is not the order the tree must
        // show.
        builder.entry(base + name + "x");
        builder.entry(base + name);
        names.push_back(name);
        // The chain goes on below the plain name; its sibling with the extra x gets no children.
        dn = base + name;
    }
    builder.entry(dn + "/leaf");
    builder.write();
    open();
    TreeItem node = tree.root();
    std::u16string expectedDn;
    for (int level = 0; level < kLevels; ++level) {
        const std::string& name = names[static_cast<std::size_t>(level)];
        // The match includes the opening bracket, so the plain name is opened and not the sibling
        // with the x.
        node = expandChild(tree, node, name, context);
        ASSERT_TRUE(node);
        expectedDn += (level ? u"/" : u"") + kto::toUtf16(name);
        EXPECT_EQ(tree.itemData(node)->dn(), expectedDn);
        // The record shows the first 255 units at each level while dn() returns the full length.
        EXPECT_EQ(tree.itemData(node)->pathView(), expectedDn.substr(0, tarnel::kPathCapacity - 1));
        const std::vector<std::u16string> below = entryLabels(tree, node);
        if (level + 1 < kLevels) {
            ASSERT_EQ(below.size(), 2u) << level;
            const std::string next(600, static_cast<char>('a' + level + 1));
            // The plain name comes first, then the one with the x; comparing one unit past the
            // name tells them apart.
            EXPECT_EQ(below[0].substr(0, 601), kto::toUtf16(next + "["));
            EXPECT_EQ(below[1].substr(0, 602), kto::toUtf16(next + "x["));
        } else {
            EXPECT_EQ(below, std::vector<std::u16string>{u"leaf[CLASS-Test][0]"});
        }
    }
    // Eight names of 600 units and seven slashes make 4807.
    EXPECT_GT(expectedDn.size(), 4000u);
}

} // namespace

namespace {

// Records made on several threads at once and freed on others, as a fill on a thread of its own
// makes them and the window frees them: each keeps what it was given, and once all are freed the
// pool serves new ones whole.
TEST(NodeRecordPool, RecordsMadeAndFreedOnManyThreadsKeepTheirContents) {
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    const auto dnOf = [](int thread, int i) {
        // every hundredth too long for the record's array, so its whole DN is kept beside it
        const std::size_t width = i % 100 == 0 ? tarnel::kPathCapacity + 10 : 12;
        std::u16string dn = kto::toUtf16(std::to_string(thread) + "/" + std::to_string(i));
        // The text before the padding has at most 7 units, as in "3/19999", so padding to 12 never
        // cuts it and each DN stays unique.
        dn.resize(width, u'x');
        return dn;
    };
    std::mutex handedMutex;
    std::vector<std::pair<int, tarnel::NodeRecord*>> handed; // freed here, not where made
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; what is captured by
        // reference outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<tarnel::NodeRecord>> own;
            for (int i = 0; i < kEach; ++i) {
                auto record = std::make_unique<tarnel::NodeRecord>();
                record->setPath(dnOf(t, i));
                record->searchOption = static_cast<std::uint32_t>(t);
                // Even numbers are handed over and odd ones stay with their thread. Multiples of
                // 100 are even, so the records with long DNs are among those handed over.
                if (i % 2 == 0) {
                    const std::lock_guard<std::mutex> lock(handedMutex);
                    // release() gives up ownership, so the loop after the join must delete the
                    // pointer. The number stored with it encodes both parts: thread 2 with i = 6
                    // gives 40006, which divides back into 2 and 6.
                    handed.emplace_back(t * kEach + i, record.release());
                } else {
                    own.push_back(std::move(record));
                }
            }
            for (std::size_t i = 0; i < own.size(); ++i) {
                // own holds the odd numbers in order, so index 3 is the record made for i = 7.
                const int made = static_cast<int>(2 * i + 1);
                EXPECT_EQ(own[i]->dn(), dnOf(t, made));
                if (i % 3 == 0) {
                    own[i].reset(); // freed while others are still being made
                }
            }
        });
    }
    // After the joins no thread touches handed any more, so it is read below without the mutex.
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(handed.size(), std::size_t{kThreads * kEach / 2});
    for (const auto& [made, record] : handed) {
        EXPECT_EQ(record->dn(), dnOf(made / kEach, made % kEach));
        EXPECT_EQ(record->searchOption, static_cast<std::uint32_t>(made / kEach));
        delete record;
    }
    // A record made after all the frees must start with default values, with nothing left over
    // from an earlier one.
    const auto fresh = std::make_unique<tarnel::NodeRecord>();
    EXPECT_EQ(fresh->dn(), u"");
    EXPECT_EQ(fresh->searchOption, 0u);
    EXPECT_EQ(fresh->state, NodeState::Leaf);
}

} // namespace
