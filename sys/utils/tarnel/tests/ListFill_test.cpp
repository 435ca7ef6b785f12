/*
 * Checks the walks that read a directory into two-column lists, the order those lists keep, and
 * the comparison of rows before and after a refresh. The fixture writes a small store, opens it,
 * and reaches it through a fill context that also carries the trace hook and takes back a failure
 * status. Walks return rows in the order they were read, while fills put the same rows into a
 * list, which sorts them, so expected rows differ in order between the two. The session tests send
 * these walks through the refresh of one tab.
 */
#include "BrowserSession.h"
#include "KtoValue.h"
#include "ListFill.h"
#include "ListWalk.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "NodeRecord.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <unordered_set>
#include <vector>

using kto::littleEndian;
using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

using Rows = std::vector<std::pair<std::u16string, std::u16string>>;

// Reads by row position, so the result shows the order the control keeps as well as the texts.
// Both columns are copied and stay valid when the list changes.
Rows rowsOf(const tarnel::ListControl& list) {
    Rows rows;
    for (int row = 0; row < list.rowCount(); ++row) {
        rows.emplace_back(list.columnText(row, 0), list.columnText(row, 1));
    }
    return rows;
}

// The members are built before SetUp runs, so the data sources are given a path whose file is
// written only there. The directory can be opened only after write has finished.
class ListFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each entry settles one case. Hidden is a context node below a plain folder, and NoId
        // lacks the identifier. Plain has a uid outside ServerNeighborhoods. Short has a four-byte
        // uid, Zero a uid of 0, and Long twelve bytes that read as 3. Local has a uid but gets no
        // row, while App below it does. "A\\/B" is one name holding a slash, not two levels.
        // Adding an entry here changes the counts in several tests.
        StoreBuilder(store)
            .entry("Ctx", "CLASS-ContextNode")
            .text("ATTRIBUTE-contextNodeID", "0003")
            .entry("Ctx/Child", "CLASS-ContextNode")
            .text("ATTRIBUTE-contextNodeID", "0001")
            .entry("Ctx/Child/Deeper", "CLASS-ContextNode")
            .text("ATTRIBUTE-contextNodeID", "0002")
            .entry("Ctx/Folder", "CLASS-Folder")
            .entry("Ctx/Folder/Hidden", "CLASS-ContextNode")
            .text("ATTRIBUTE-contextNodeID", "FFFF")
            .entry("Ctx/NoId", "CLASS-ContextNode")
            .text("Other", "x")
            .entry("Plain", "CLASS-Container")
            .u64("ATTRIBUTE-uid", 0x77)
            .entry("ServerNeighborhoods", "CLASS-Container")
            .entry("ServerNeighborhoods/Zone", "CLASS-Neighborhood")
            .entry("ServerNeighborhoods/Zone/SRV", "CLASS-Server")
            .u64("ATTRIBUTE-uid", 0x100)
            .entry("ServerNeighborhoods/Zone/SRV/Local", "CLASS-ContextNode")
            .text("ATTRIBUTE-contextNodeID", "EEEE")
            .u64("ATTRIBUTE-uid", 0x5)
            .entry("ServerNeighborhoods/Zone/SRV/Local/App", "CLASS-Application")
            .u64("ATTRIBUTE-uid", 0x2)
            .entry("ServerNeighborhoods/Zone/Short", "CLASS-Server")
            .attribute("ATTRIBUTE-uid", 5, {littleEndian(0x9, 4)})
            .entry("ServerNeighborhoods/Zone/Zero", "CLASS-Server")
            .u64("ATTRIBUTE-uid", 0)
            .entry("ServerNeighborhoods/Zone/Long", "CLASS-Server")
            .attribute("ATTRIBUTE-uid", 5, {littleEndian(0x3, 12)})
            .entry("ServerNeighborhoods/A\\/B", "CLASS-Server")
            .u64("ATTRIBUTE-uid", 0xFFFFFFFFFFFFFFFF)
            .write();
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        // Lines are joined without a separator, so the line breaks in the expected trace come from
        // the fill itself.
        hooks.trace = [this](std::u16string_view line) { trace += line; };
    }

    // The order of declaration matters: store is made from dir, sources from both, and context
    // points at hooks. In reverse, the directory is gone before the sources and the temporary
    // folder are.
    TempDir dir;
    std::filesystem::path store = dir / "main.db";
    DataSources sources{dir, store};
    KTO_PS_Directory directory;
    tarnel::MemoryListControl list;
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
    std::u16string trace;
};

TEST_F(ListFillTest, ContextListFollowsContextNodesOnlyAndSortsByIdentifier) {
    // Folder is not a context node, so the walk does not go below it and FFFF is missing. "Error"
    // sorts last because a letter follows the digits.
    EXPECT_EQ(tarnel::FillContextList(list, u"", context), 4u);
    const Rows expected = {{u"0001", u"Ctx/Child"},
                           {u"0002", u"Ctx/Child/Deeper"},
                           {u"0003", u"Ctx"},
                           {u"Error", u"Ctx/NoId"}};
    EXPECT_EQ(rowsOf(list), expected);
    // Trace lines come in the order of the walk, each entry before what lies below it.
    EXPECT_EQ(trace, u"0003, Ctx\n0001, Ctx/Child\n0002, Ctx/Child/Deeper\nError, Ctx/NoId\n");
    // A row's record is made from its DN when asked for.
    const std::unique_ptr<tarnel::NodeRecord> record = tarnel::MakeRowRecord(list, 2, 1);
    ASSERT_NE(record, nullptr);
    // Row 2 is Ctx only after sorting, since the walk read it first. The last argument of
    // MakeRowRecord comes back as the search option.
    EXPECT_EQ(record->pathView(), u"Ctx");
    EXPECT_EQ(record->state, tarnel::NodeState::EntryUnfilled);
    EXPECT_EQ(record->searchOption, 1u);
}

TEST_F(ListFillTest, UidListFindsEightByteNonzeroUidsAtAnyDepthBelowTheContainer) {
    // The sixteen padded digits make text order equal number order: unpadded, 0x100 would sort
    // before 0x2. The DN keeps its escape, so A\/B can be looked up again.
    EXPECT_EQ(tarnel::FillUidList(list, u"ServerNeighborhoods", context), 4u);
    const Rows expected = {
        {u"0x0000000000000002", u"ServerNeighborhoods/Zone/SRV/Local/App"},
        {u"0x0000000000000003", u"ServerNeighborhoods/Zone/Long"},
        {u"0x0000000000000100", u"ServerNeighborhoods/Zone/SRV"},
        {u"0xFFFFFFFFFFFFFFFF", u"ServerNeighborhoods/A\\/B"},
    };
    EXPECT_EQ(rowsOf(list), expected);
}

TEST_F(ListFillTest, ABaseThatCannotBeSearchedAddsNothing) {
    EXPECT_EQ(tarnel::FillUidList(list, u"Nowhere", context), 0u);
    // The second fill runs on a closed directory and must end like the first, with no rows, no
    // trace and no crash.
    directory.CloseDataSource();
    EXPECT_EQ(tarnel::FillContextList(list, u"", context), 0u);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(trace.empty());
}

TEST_F(ListFillTest, AWalkCountsEachEntryAndStopsAtTheEntryTheFlagWasSetOn) {
    // A whole walk first: one progress call per entry read, counts only growing.
    std::vector<tarnel::WalkProgress> seen;
    // No cancel flag is set here, so the walk has only the progress call and runs to its end.
    tarnel::WalkSignals watching;
    watching.progress = [&](const tarnel::WalkProgress& progress) { seen.push_back(progress); };
    const tarnel::ListWalk whole = tarnel::WalkUids(u"ServerNeighborhoods", 1, directory, watching);
    EXPECT_EQ(whole.end, tarnel::WalkEnd::Whole);
    EXPECT_EQ(whole.rows.size(), 4u);
    ASSERT_EQ(seen.size(), 8u); // Zone, SRV, Local, App, Short, Zero, Long, A\/B
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Entries that give no row, such as Short and Zero, count too. The base itself does not,
        // or the total would be 9.
        EXPECT_EQ(seen[i].entries, i + 1);
        EXPECT_LE(seen[i].rows, whole.rows.size());
        EXPECT_TRUE(i == 0 || seen[i].rows >= seen[i - 1].rows);
    }
    // The last entry read has a row of its own, so its progress call must come after that row is
    // counted.
    EXPECT_EQ(seen.back().rows, 4u);

    // With 0 the flag is up before the walk starts and nothing may be read. Seven is the last stop
    // that still leaves an entry unread.
    for (const std::uint64_t stopAt : {0u, 1u, 3u, 7u}) {
        std::atomic<bool> cancel{stopAt == 0};
        tarnel::WalkSignals signals;
        signals.cancel = &cancel;
        signals.progress = [&](const tarnel::WalkProgress& progress) {
            // The flag goes up inside the call for entry stopAt, so the walk must look at it again
            // before reading the next one. Checking once per level would read too far.
            if (progress.entries == stopAt) {
                cancel = true;
            }
        };
        const tarnel::ListWalk walk =
            tarnel::WalkUids(u"ServerNeighborhoods", 1, directory, signals);
        EXPECT_EQ(walk.end, tarnel::WalkEnd::Cancelled) << stopAt;
        EXPECT_EQ(walk.progress.entries, stopAt) << "no entry read after the flag";
    }

    // The session's list refresh puts nothing in for a cancelled walk.
    tarnel::MemoryTreeControl mainTree;
    tarnel::MemoryTreeControl cacheTree;
    tarnel::MemoryListControl contexts;
    // The session works on these controls and not on copies, which is why the fixture's list can
    // be checked after the refresh.
    tarnel::BrowserSession session({mainTree, cacheTree, contexts, list}, hooks);
    session.currentTab = tarnel::kTabUids;
    ASSERT_TRUE(session.BeginListRefresh());
    std::atomic<bool> cancel{true};
    tarnel::WalkSignals signals;
    signals.cancel = &cancel;
    // A refresh has three steps: Begin on the session, the walk, which needs no session, and
    // Finish, which takes the walk's result. The tab given to Finish must be the one that was
    // walked.
    const auto result = session.FinishListRefresh(
        tarnel::kTabUids, tarnel::BrowserSession::WalkList(tarnel::kTabUids, directory, signals));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(list.rowCount(), 0);
    session.ClearAll();
}

TEST_F(ListFillTest, ASearchFailingBelowTheFirstLevelMakesThePaneIncomplete) {
    // An empty name gives a DN that cannot be searched below: the level under it fails.
    kto::testing::runSql(store, "UPDATE entries SET name = '' WHERE name = 'Child'");
    // Child keeps its identifier, so it still gives a row, now with the DN "Ctx/". Only the search
    // for its children fails, which loses Deeper.
    const tarnel::ListWalk walk = tarnel::WalkContextIds(u"", 1, directory);
    EXPECT_EQ(walk.end, tarnel::WalkEnd::Incomplete);
    EXPECT_LT(walk.failure, 0);
    EXPECT_FALSE(kto::statusText(walk.failure).empty());
    // What was read before and after the failed level is kept, in walk order.
    std::vector<std::u16string> dns;
    for (const tarnel::RowBatch::Row row : walk.rows) {
        dns.emplace_back(row.second);
    }
    // NoId comes after the failed level, so its presence shows that the walk went on with the
    // siblings instead of giving up.
    EXPECT_EQ(dns, (std::vector<std::u16string>{u"Ctx", u"Ctx/", u"Ctx/NoId"}));

    // A failure does not empty the list: the three rows go in and the status is left in the
    // context for the caller to report.
    EXPECT_EQ(tarnel::FillContextList(list, u"", context), 3u);
    EXPECT_EQ(context.failure, walk.failure);

    tarnel::MemoryTreeControl mainTree;
    tarnel::MemoryTreeControl cacheTree;
    tarnel::MemoryListControl uids;
    tarnel::MemoryListControl contexts;
    tarnel::BrowserSession session({mainTree, cacheTree, contexts, uids}, hooks);
    session.currentTab = tarnel::kTabContextIds;
    const auto result = session.Refresh();
    EXPECT_EQ(result.failure, walk.failure);
    EXPECT_EQ(result.added, 3u);
    // The status is also kept per tab, so it can be asked for after the result of Refresh is gone.
    EXPECT_EQ(session.lastRefresh(tarnel::kTabContextIds).failure, walk.failure);
    // A base that cannot be searched at all is not a part of anything: quiet and whole.
    EXPECT_EQ(tarnel::WalkUids(u"Nowhere", 1, directory).end, tarnel::WalkEnd::Whole);
    // Nor does the tree's first level fail; expanding the entry with the empty name does.
    session.currentTab = tarnel::kTabDirectory;
    EXPECT_EQ(session.Refresh().failure, KTO_OK);
    tarnel::TreeItem ctx;
    // A label is the name followed by a bracket, so searching for "Ctx[" cannot match a longer
    // name. Calling rfind with position 0 tests only the start of the label.
    for (auto item = mainTree.firstChild(mainTree.root()); item;
         item = mainTree.nextSibling(item)) {
        if (mainTree.label(item).rfind(u"Ctx[", 0) == 0) {
            ctx = item;
        }
    }
    ASSERT_TRUE(ctx);
    // Expanding Ctx succeeds because the unnamed entry is only listed at this level. Nothing is
    // searched below it yet.
    EXPECT_EQ(session.OnExpanding(mainTree, ctx), KTO_OK);
    tarnel::TreeItem unnamed;
    for (auto item = mainTree.firstChild(ctx); item; item = mainTree.nextSibling(item)) {
        // An empty name leaves nothing before the bracket, so its label starts with it.
        if (mainTree.label(item).rfind(u"[", 0) == 0) {
            unnamed = item;
        }
    }
    ASSERT_TRUE(unnamed);
    EXPECT_LT(session.OnExpanding(mainTree, unnamed), 0);
    // Expanding a node also updates the tab's last status, which was KTO_OK after the refresh
    // above.
    EXPECT_LT(session.lastRefresh(tarnel::kTabDirectory).failure, 0);
    session.ClearAll();
}

// On a stack far smaller than the store is deep: the walks keep their levels on the heap.
TEST(ListFillDepth, AStoreDeeperThanTheStackCouldRecurseIsWalkedToItsEnd) {
    constexpr int kDepth = 1'000;
    TempDir dir;
    {
        // The block ends the writer's life before the data source is opened on the same file.
        kto::StoreWriter writer(dir / "deep.db", false);
        std::int64_t context = kto::StoreWriter::kRoot;
        std::int64_t server = writer.addEntry(kto::StoreWriter::kRoot, "ServerNeighborhoods",
                                              "CLASS-Container", 0, 0);
        // Builds two separate chains in one pass: c/c/c from the root, and s/s/s below
        // ServerNeighborhoods. Each level's identifier is its own number.
        for (int level = 0; level < kDepth; ++level) {
            context = writer.addEntry(context, "c", "CLASS-ContextNode", 0, 0);
            writer.addAttribute(context, "ATTRIBUTE-contextNodeID", 7, 0,
                                {kto::utf16Value(std::to_string(level))});
            server = writer.addEntry(server, "s", "CLASS-Server", 0, 0);
        }
        // Only the deepest server has a uid, so the single uid row appears only if the walk
        // reaches the bottom.
        writer.addAttribute(server, "ATTRIBUTE-uid", 5, 0, {littleEndian(42, 8)});
        writer.commit();
    }
    DataSources sources(dir, dir / "deep.db");
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
    tarnel::MemoryListControl contexts;
    tarnel::MemoryListControl uids;
    std::size_t contextRows = 0;
    std::size_t uidRows = 0;
    // The counts are carried out of the lambda and checked after it, on the normal stack.
    ASSERT_TRUE(kto::testing::onSmallStack([&] {
        contextRows = tarnel::FillContextList(contexts, u"", context);
        uidRows = tarnel::FillUidList(uids, u"ServerNeighborhoods", context);
    }));
    EXPECT_EQ(contextRows, static_cast<std::size_t>(kDepth));
    ASSERT_EQ(uidRows, 1u);
    // std::size of the literal counts its terminator, hence the minus one. Each level adds "/s",
    // so the length is 19 + 2 * 1000 = 2019.
    EXPECT_EQ(uids.columnText(0, 1).size(), std::size("ServerNeighborhoods") - 1 + 2 * kDepth);
    // The record keeps what fits of the DN in its path, and all of it beside.
    EXPECT_EQ(tarnel::MakeRowRecord(uids, 0, 1)->pathView().size(), tarnel::kPathCapacity - 1);
    EXPECT_EQ(tarnel::MakeRowRecord(uids, 0, 1)->dn(), uids.columnText(0, 1));
    // The context DNs run from "c", one unit, to 1999 units, so both those that fit the path and
    // those that do not are checked.
    for (int row = 0; row < contexts.rowCount(); ++row) {
        ASSERT_EQ(tarnel::MakeRowRecord(contexts, row, 1)->dn(), contexts.columnText(row, 1))
            << row;
    }
}

// What a refresh changed, from the DNs before or from their digests alike.
TEST(CompareRows, NewAndGoneRowsByDnFromTheDnsOrTheirDigests) {
    // Before the change there are A/x, A/y and B, and afterwards A/y, B, C and A/x/z. C and A/x/z
    // are new and A/x is gone: a longer DN with the same start does not stand in for it.
    tarnel::MemoryListControl list;
    tarnel::RowBatch rows;
    for (const char16_t* dn : {u"A/x", u"A/y", u"B"}) {
        ASSERT_TRUE(rows.add(u"t", dn));
    }
    list.insertRows(std::move(rows));
    const std::unordered_set<std::u16string> dns = {u"A/x", u"A/y", u"B"};
    tarnel::RowBatch after;
    for (const char16_t* dn : {u"A/y", u"B", u"C", u"A/x/z"}) {
        ASSERT_TRUE(after.add(u"t", dn));
    }
    // Both forms of the old rows must give the same answer. The new batch is only read, so it can
    // serve every comparison here.
    for (const tarnel::RowChanges& changes :
         {tarnel::CompareRows(dns, after), tarnel::CompareRows(tarnel::DnDigests(list), after)}) {
        EXPECT_EQ(changes.added, (std::unordered_set<std::u16string>{u"C", u"A/x/z"}));
        EXPECT_EQ(changes.gone, 1u);
    }
    // With nothing before, all four rows are new and none can be gone. The spelled-out vector type
    // picks the digest form.
    const tarnel::RowChanges fresh = tarnel::CompareRows(std::vector<std::uint64_t>{}, after);
    EXPECT_EQ(fresh.added.size(), 4u);
    EXPECT_EQ(fresh.gone, 0u);
}

TEST(SortedRows, RowsStayAscendingWhateverTheInsertOrder) {
    tarnel::MemoryListControl list;
    const std::u16string texts[] = {u"b", u"B", u"a", u" space", u"0x10", u"A", u"b"};
    for (const auto& text : texts) {
        // The position passed in is only a request, because the list sorts. Callers must use the
        // returned row, which is where the text really went.
        const int row = list.insertRow(list.rowCount(), text);
        EXPECT_EQ(list.columnText(row, 0), text);
    }
    std::vector<std::u16string> outside;
    for (int row = 0; row < list.rowCount(); ++row) {
        outside.emplace_back(list.columnText(row, 0));
    }
    tarnel::MemoryListControl batched;
    {
        // Inside a fill scope the returned row must still be good for setting the second column at
        // once. The list is read only after the scope has closed.
        tarnel::FillScope fill(batched);
        for (const auto& text : texts) {
            const int row = batched.insertRow(0, text);
            batched.setColumnText(row, 1, text + u"!");
        }
    }
    std::vector<std::u16string> inside;
    for (int row = 0; row < batched.rowCount(); ++row) {
        inside.emplace_back(batched.columnText(row, 0));
        // The second column was set from the first, so a sort that moved one without the other
        // would show here.
        EXPECT_EQ(batched.columnText(row, 1), inside.back() + u"!");
    }
    const std::vector<std::u16string> expected = {u" space", u"0x10", u"A", u"a", u"B", u"b", u"b"};
    EXPECT_EQ(outside, expected);
    EXPECT_EQ(inside, expected);
    // A whole batch at once, into an empty list (which takes its buffer over) and into one
    // with a row, gives the same order, rows of equal text in the order they came.
    for (const bool withRow : {false, true}) {
        tarnel::MemoryListControl whole;
        if (withRow) {
            whole.setColumnText(whole.insertRow(0, u"b"), 1, u"before");
        }
        tarnel::RowBatch batch;
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            // The digit records the place in the input, so rows of equal text can be told apart:
            // the two "b" rows become b:0 and b:6.
            ASSERT_TRUE(batch.add(texts[i], std::u16string(1, static_cast<char16_t>(u'0' + i))));
        }
        // The result counts the rows of the batch, 7, even when the list already held one.
        EXPECT_EQ(whole.insertRows(std::move(batch)), std::size(texts));
        std::vector<std::u16string> rows;
        for (int row = 0; row < whole.rowCount(); ++row) {
            rows.push_back(std::u16string(whole.columnText(row, 0)) + u":" +
                           std::u16string(whole.columnText(row, 1)));
        }
        std::vector<std::u16string> ordered = {u" space:3", u"0x10:4", u"A:5", u"a:2",
                                               u"B:1",      u"b:0",    u"b:6"};
        if (withRow) {
            // Position 5 lies between B:1 and b:0: a row already in the list stays ahead of new
            // rows with the same text.
            ordered.insert(ordered.begin() + 5, u"b:before");
        }
        EXPECT_EQ(rows, ordered) << withRow;
    }
    // Texts that share a prefix sort on what follows it, one of them being the prefix itself.
    const std::vector<std::u16string> prefixed[][2] = {
        {{u"0x0B", u"0x0a", u"0x0A", u"0x0b", u"0x0B"},
         {u"0x0A:2", u"0x0a:1", u"0x0B:0", u"0x0B:4", u"0x0b:3"}},
        {{u"abcdefghijkZ", u"ab", u"abcdefghijka", u"ab"},
         {u"ab:1", u"ab:3", u"abcdefghijka:2", u"abcdefghijkZ:0"}},
    };
    // Each pair holds the input and the expected rows. In the first, "0x0A" and "0x0a" tie without
    // case, so the code unit decides, and the two "0x0B" keep their input order, 0 before 4. In
    // the second, "abcdefghijka" precedes "abcdefghijkZ", though by bare code units Z would come
    // first.
    for (const auto& [given, sorted] : prefixed) {
        tarnel::MemoryListControl whole;
        tarnel::RowBatch batch;
        for (std::size_t i = 0; i < given.size(); ++i) {
            ASSERT_TRUE(batch.add(given[i], std::u16string(1, static_cast<char16_t>(u'0' + i))));
        }
        whole.insertRows(std::move(batch));
        std::vector<std::u16string> rows;
        for (int row = 0; row < whole.rowCount(); ++row) {
            rows.push_back(std::u16string(whole.columnText(row, 0)) + u":" +
                           std::u16string(whole.columnText(row, 1)));
        }
        EXPECT_EQ(rows, sorted);
    }
    // A row's own text given back to it survives the buffer's growth.
    for (int round = 0; round < 64; ++round) {
        // The argument is read from the list that is being written to. If the buffer moved before
        // the text was copied, the source would be lost.
        ASSERT_TRUE(list.setColumnText(0, 1, list.columnText(list.rowCount() - 1, 0)));
    }
    EXPECT_EQ(list.columnText(0, 1), u"b");
    // The list has seven rows, so 99 lies past the end and -1 before the start. Both give null
    // instead of a record.
    EXPECT_EQ(tarnel::MakeRowRecord(list, 99, 1), nullptr);
    EXPECT_EQ(tarnel::MakeRowRecord(list, -1, 1), nullptr);
}

} // namespace
