// Getting things out of the panes: find and sort in lists, find and go-to in trees, details of a
// node, and a pane written as CSV.
#include "EntryLookup.h"
#include "KtoText.h"
#include "LabelOrder.h"
#include "LevelFacts.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "NodeDetails.h"
#include "PaneExport.h"
#include "RowView.h"
#include "TestStore.h"
#include "TreeFill.h"
#include "TreeSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using kto::littleEndian;
using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;
using tarnel::MemoryListControl;
using tarnel::MemoryTreeControl;
using tarnel::RowView;
using tarnel::TreeItem;

namespace {

// Builds a list whose column 0 is the first text of each pair and whose column 1 is the second,
// the DN.
MemoryListControl listOf(const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    MemoryListControl list;
    for (const auto& [text, dn] : rows) {
        // The list orders its rows by the text of column 0, so a new row need not land at the
        // position asked for. The DN must go to the row that insertRow returns, or it would end up
        // beside another row's text.
        const int row = list.insertRow(list.rowCount(), text);
        list.setColumnText(row, 1, dn);
    }
    return list;
}

// Reads the view from top to bottom. Each view position is turned into a list row by rowAt before
// its text is fetched, so the result shows both which rows passed the filter and their order.
std::vector<std::u16string> shown(const RowView& view, const MemoryListControl& list) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < view.size(); ++i) {
        texts.emplace_back(list.columnText(view.rowAt(i), 0));
    }
    return texts;
}

TEST(RowViewTest, FiltersOverBothColumnsAndSortsEitherWayKeepingTiesInOrder) {
    // The rows go in out of order on purpose. In the list they stand as row 0 for 0x01 up to row 3
    // for 0x04, and the row numbers passed to indexOf further down rely on that.
    const MemoryListControl list = listOf({{u"0x03", u"ServerNeighborhoods/Émile"},
                                           {u"0x01", u"ServerNeighborhoods/bob"},
                                           {u"0x02", u"Other/BOB"},
                                           {u"0x04", u"x/émile"}});
    RowView view;
    view.reset(list);
    EXPECT_EQ(shown(view, list), (std::vector<std::u16string>{u"0x01", u"0x02", u"0x03", u"0x04"}));

    struct Case {
        std::u16string filter;
        std::vector<std::u16string> rows;
    };
    // One view runs through these in turn, so the order matters. 0x02 can narrow what 0x0 kept,
    // but Neighborhoods/b must look at rows the filter before it dropped, and the empty filter
    // must bring back four rows from a view that holds none.
    const Case cases[] = {
        {u"bob", {u"0x01", u"0x02"}},                   // either case
        {u"ÉMILE", {u"0x03", u"0x04"}},                 // Latin-1 folds too
        {u"0x0", {u"0x01", u"0x02", u"0x03", u"0x04"}}, // column 0
        {u"0x02", {u"0x02"}},                           // narrowed from the last one
        {u"Neighborhoods/b", {u"0x01"}},
        {u"nothing", {}},
        {u"", {u"0x01", u"0x02", u"0x03", u"0x04"}},
    };
    for (const Case& c : cases) {
        view.setFilter(list, c.filter);
        EXPECT_EQ(shown(view, list), c.rows) << std::string(c.filter.begin(), c.filter.end());
    }

    // By DN, Other/BOB comes first, then ServerNeighborhoods/bob, ServerNeighborhoods/Émile and
    // x/émile. No two DNs are equal, so descending is the exact reverse.
    view.sortBy(list, 1, RowView::Direction::Ascending);
    EXPECT_EQ(shown(view, list), (std::vector<std::u16string>{u"0x02", u"0x01", u"0x03", u"0x04"}));
    view.sortBy(list, 1, RowView::Direction::Descending);
    EXPECT_EQ(shown(view, list), (std::vector<std::u16string>{u"0x04", u"0x03", u"0x01", u"0x02"}));
    // A filter set after a sort keeps the sort: the two matches stay in descending order, 0x04
    // before 0x03.
    view.setFilter(list, u"émile");
    EXPECT_EQ(shown(view, list), (std::vector<std::u16string>{u"0x04", u"0x03"}));
    // indexOf goes from list row to view position, the opposite way to rowAt. List row 2 is 0x03,
    // second in the view, while row 0 is 0x01, which the filter hides, hence -1.
    EXPECT_EQ(view.indexOf(2), 1);
    EXPECT_EQ(view.indexOf(0), -1);

    // A refresh brings the list's own order back and keeps what is being looked for.
    view.reset(list);
    // A column of -1 means that no sort is in force.
    EXPECT_EQ(view.sortColumn(), -1);
    EXPECT_EQ(shown(view, list), (std::vector<std::u16string>{u"0x03", u"0x04"}));
}

// The order a sort must give: the label order of the column, ties in the list's own order.
std::vector<int> referenceOrder(const MemoryListControl& list, std::vector<int> rows, int column,
                                RowView::Direction direction) {
    // Descending swaps the test instead of reversing an ascending result. Equal texts compare
    // false both ways, so the stable sort leaves them in the order they came in, whereas a
    // reversal would turn ties around.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int order =
            tarnel::compareLabels(list.columnText(a, column), list.columnText(b, column));
        return direction == RowView::Direction::Descending ? order > 0 : order < 0;
    });
    return rows;
}

// Row numbers 0 to rowCount - 1 in the list's own order, the starting point that lets
// referenceOrder leave ties in that order.
std::vector<int> allRows(const MemoryListControl& list) {
    std::vector<int> rows(static_cast<std::size_t>(list.rowCount()));
    for (int row = 0; row < list.rowCount(); ++row) {
        rows[static_cast<std::size_t>(row)] = row;
    }
    return rows;
}

// The sort reads eight units at a time past the prefix all texts share: texts that differ only
// far in, only in case, only in length, at a NUL or not at all must still come in label order.
TEST(RowViewTest, SortingByAColumnGivesTheLabelOrderWhereverTheTextsDiffer) {
    // This prefix is 47 units long, so texts built on it agree through five whole blocks of eight
    // and first differ at the last unit of the sixth.
    const std::u16string deep = u"ServerNeighborhoods/Zone001/Site0001/SRV000001/";
    // The empty DN of 0x0A leaves the texts no common prefix, so the comparison has to start at
    // the first unit. 0x01 and 0x04 are equal, as are 0x05 and 0x0B, to test ties. 0x07 is App
    // followed by one NUL, which must not be taken for plain App with padding after it.
    const MemoryListControl list = listOf({
        {u"0x01", deep + u"App"},
        {u"0x02", deep + u"app"},
        {u"0x03", deep + u"Ap"},
        {u"0x04", deep + u"App"},
        {u"0x05", deep + u"App/Ctx0017779/leaf"},
        {u"0x06", deep + u"App/Ctx0017779/Leaf"},
        {u"0x07", deep + std::u16string(u"App\0", 3) + u'\0'},
        {u"0x08", u"ServerNeighborhoods"},
        {u"0x09", u" lead"},
        {u"0x0A", u""},
        {u"0x0B", deep + u"App/Ctx0017779/leaf"},
        {u"0x0C", u"ServerNeighborhoods/Zone001/Site0001/SRV000001/\u00c9mile"},
        {u"0x0D", u"ServerNeighborhoods/Zone001/Site0001/SRV000001/\u00e9mile2"},
        {u"0x0E", deep.substr(0, 30)},
    });
    for (const auto direction : {RowView::Direction::Ascending, RowView::Direction::Descending}) {
        for (const int column : {0, 1}) {
            std::vector<int> rows = allRows(list);
            std::reverse(rows.begin(), rows.end()); // ties go by the list's order, not the input's
            tarnel::SortRows(list, column, direction, rows, nullptr);
            // The expected order starts from fresh rows in list order, while the sorted rows went
            // in reversed. A sort that merely kept its input order among ties would put 0x04
            // before 0x01 and fail here.
            EXPECT_EQ(rows, referenceOrder(list, allRows(list), column, direction))
                << "column " << column;
        }
    }

    // Many rows alike far in, as a large store's DNs are.
    MemoryListControl many;
    // A fixed seed gives the same rows on each run, so a failure can be repeated.
    std::uint64_t seed = 7;
    {
        // The inner block ends the fill before the sort reads the list.
        const tarnel::FillScope fill(many);
        for (int i = 0; i < 10'000; ++i) {
            // Unsigned arithmetic wraps modulo 2 to the 64th, which this generator depends on. Its
            // low bits repeat after short periods, so pick shifts them away and draws from bit 10
            // upwards.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const auto pick = [&](int shift, int count) { return (seed >> shift) % count; };
            std::string dn = "ServerNeighborhoods/Zone" + std::to_string(pick(10, 3)) + "/Site" +
                             std::to_string(pick(20, 40)) + (pick(30, 2) ? "/SRV" : "/srv") +
                             std::to_string(pick(40, 500));
            // About one row in four gets a further level, so some DNs are whole prefixes of
            // others. The server names differ in case as well, with /SRV or /srv.
            if (pick(50, 4) == 0) {
                dn += "/Ctx00" + std::to_string(pick(54, 90));
            }
            const std::u16string text(dn.begin(), dn.end());
            const KTOString uid(static_cast<std::uint64_t>(i));
            many.setColumnText(many.insertRow(many.rowCount(), uid.view()), 1, text);
        }
    }
    for (const auto direction : {RowView::Direction::Ascending, RowView::Direction::Descending}) {
        std::vector<int> rows = allRows(many);
        tarnel::SortRows(many, 1, direction, rows, nullptr);
        EXPECT_EQ(rows, referenceOrder(many, allRows(many), 1, direction));
    }
}

// A long list is filtered in parts on several threads; the rows kept are those one pass keeps,
// in the same order, from the whole list and from a sorted subset alike.
TEST(RowViewTest, AFilterSharedOutOverThreadsKeepsTheRowsAndOrderOfOnePass) {
    // The list has to be long enough for the filter to be split up. With a short one the test
    // would still pass, but would no longer cover the joining of the parts.
    MemoryListControl list;
    {
        const tarnel::FillScope fill(list);
        for (int i = 0; i < 140'000; ++i) {
            const KTOString uid(static_cast<std::uint64_t>(i) * 7919u);
            // Matches can come only from each third row inserted, since the other DNs hold no Ctx.
            // They are therefore spread through the list and fall into different parts.
            const std::u16string dn = i % 3 == 0 ? u"Contexts/Ctx" + std::u16string(uid.view())
                                                 : u"ServerNeighborhoods/x";
            list.setColumnText(list.insertRow(list.rowCount(), uid.view()), 1, dn);
        }
    }
    // FilterRows and containsFolded are given a needle that is already folded, while
    // RowView::setFilter below gets the text as typed.
    const std::u16string needle = tarnel::foldText(u"CTX0x000000001");
    std::vector<int> expected;
    // The plain single pass the threaded filter is measured against: a row is kept if either
    // column holds the needle, and the rows come out in ascending order.
    for (int row = 0; row < list.rowCount(); ++row) {
        if (tarnel::containsFolded(list.columnText(row, 0), needle) ||
            tarnel::containsFolded(list.columnText(row, 1), needle)) {
            expected.push_back(row);
        }
    }
    // Guards against an empty or tiny result, with which the comparisons below would prove little.
    ASSERT_GT(expected.size(), 1000u);
    // A null third argument filters the whole list. Given a subset, as below, the filter looks at
    // those rows only.
    EXPECT_EQ(tarnel::FilterRows(list, needle, nullptr, nullptr), expected);

    // The subset is the whole list backwards, so the result must be backwards too. Parts joined in
    // list order, or in the order the threads finish, would fail.
    std::vector<int> within = allRows(list);
    std::reverse(within.begin(), within.end());
    std::vector<int> reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(tarnel::FilterRows(list, needle, &within, nullptr), reversed);

    // The view narrows a sorted view without sorting again, and keeps its order.
    RowView view;
    // Column 0 is also what the list is ordered by, so sorting it descending puts the last
    // matching row first and the first one last.
    view.reset(list);
    view.sortBy(list, 0, RowView::Direction::Descending);
    view.setFilter(list, u"ctx0x000000001");
    ASSERT_EQ(view.size(), static_cast<int>(expected.size()));
    EXPECT_EQ(view.rowAt(0), expected.back());
    EXPECT_EQ(view.rowAt(view.size() - 1), expected.front());
}

// The rows come out in the list's order, not the order given, so the text with the line break
// precedes with,comma. A comma, a quote or a line break calls for quotes, and a quote inside is
// doubled. The break within a field stays a bare LF, and é is written as the two UTF-8 bytes c3
// a9.
TEST(PaneExportTest, CsvQuotesOnlyWhatNeedsItAndEndsRecordsWithCrLf) {
    const MemoryListControl list =
        listOf({{u"plain", u"a/b"}, {u"with,comma", u"say \"hi\""}, {u"two\nlines", u"caf\u00e9"}});
    std::ostringstream out;
    tarnel::WriteListCsv(out, list, u"UID");
    EXPECT_EQ(out.str(), "UID,Full DN Path\r\n"
                         "plain,a/b\r\n"
                         "\"two\nlines\",caf\xc3\xa9\r\n"
                         "\"with,comma\",\"say \"\"hi\"\"\"\r\n");
}

// Binary mode keeps CR LF as it stands in the file. A file that can't be opened reads as an empty
// string.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The window's export goes through this: the file it names is replaced whole or not at all, and
// neither store the panes read is ever written.
TEST(PaneExportTest, AnExportFileIsReplacedWholeAndNeverAStoreBeingRead) {
    TempDir dir;
    const auto main = dir / "main.db";
    const auto cache = dir / "lhc.db";
    StoreBuilder(main).entry("Main").write();
    StoreBuilder(cache).entry("Cache").write();
    // Sets both files up as the data sources, which is how the export can tell that they are
    // stores in use.
    const DataSources sources(dir, main, cache);
    const auto out = dir / "rows.csv";
    std::ofstream(out) << "old rows\n";
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
            found.insert(item.path().filename().string());
        }
        return found;
    };
    // Taken once the stores, the settings and the old export are in place, so a name that turns up
    // later was left behind by an export.
    const std::set<std::string> before = names();
    const std::string mainBytes = bytesOf(main);
    const std::string cacheBytes = bytesOf(cache);

    // The writer fails after 100000 bytes, when much of the output may already have left the
    // stream's buffer. The old rows must survive that, and the exception's message comes back as
    // the result.
    const std::optional<std::string> stopped = tarnel::WriteExportFile(out, [](std::ostream& o) {
        o << std::string(100000, 'x');
        throw std::runtime_error("stopped");
    });
    EXPECT_EQ(stopped, "stopped");
    EXPECT_EQ(bytesOf(out), "old rows\n");

    const MemoryListControl list = listOf({{u"0x01", u"Main"}});
    // An empty optional means success; otherwise it holds the reason for the failure.
    EXPECT_EQ(tarnel::WriteExportFile(out, [&](std::ostream& o) { WriteListCsv(o, list, u"UID"); }),
              std::nullopt);
    EXPECT_EQ(bytesOf(out), "UID,Full DN Path\r\n0x01,Main\r\n");

    // The last two are names SQLite uses for a store's journal and write-ahead log. Neither file
    // exists here, so the refusal has to go by the name, not by what is on disk.
    for (const auto& target : {main, cache, dir / "main.db-journal", dir / "lhc.db-wal"}) {
        const std::optional<std::string> refused = tarnel::WriteExportFile(
            target, [&](std::ostream& o) { WriteListCsv(o, list, u"UID"); });
        ASSERT_TRUE(refused) << target;
        EXPECT_NE(refused->find("will not write"), std::string::npos) << *refused;
    }
    EXPECT_EQ(bytesOf(main), mainBytes);
    EXPECT_EQ(bytesOf(cache), cacheBytes);
    // Neither a temporary file from the stopped export nor one of the refused targets is left in
    // the directory.
    EXPECT_EQ(names(), before);
}

// Gives each test a small store of its own and a tree with just its first level loaded. Deeper
// levels are read only when a test opens them, through GoToDn and the callback from expand.
class TreeToolsTest : public ::testing::Test {
protected:
    // The key's upper half is 0x0B, the kind 11 that the details show. Deep\/est is a single name
    // holding a slash, so that entry is at level 4, not 5. Its blob of 5000 bytes is longer than
    // the details will dump.
    void SetUp() override {
        StoreBuilder(store)
            .entry("Top", "CLASS-Container", 0x1f, 0x0000000B00000001)
            .attribute("Ports", 11, {littleEndian(8080, 2), littleEndian(0xFFFE, 2)}, 1)
            .text("Name", "top")
            .entry("Top/Mid")
            .entry("Top/Mid/Low")
            .entry("Top/Mid/Low/Deep\\/est", "CLASS-Leaf")
            .attribute("Blob", 8, {kto::Bytes(5000, 0x41)})
            .entry("Top/Other")
            .write();
        // The tree is filled from the open directory, so a failed open has to stop the test here.
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        tarnel::FillTree(tree.root(), u"", tree, context);
    }

    // Collects the labels of the loaded nodes with a stack and loads nothing itself. The order is
    // not the one on screen, but an unchanged tree gives the same list again, which is what the
    // comparison needs.
    std::vector<std::u16string> snapshot() const {
        std::vector<std::u16string> labels;
        std::vector<TreeItem> pending{tree.root()};
        while (!pending.empty()) {
            const TreeItem item = pending.back();
            pending.pop_back();
            labels.push_back(tree.label(item));
            for (TreeItem c = tree.firstChild(item); c; c = tree.nextSibling(c)) {
                pending.push_back(c);
            }
        }
        return labels;
    }

    // The callback holds this, so it must not outlive the test. It loads a node's children as
    // opening the node in the window would.
    tarnel::ExpandNode expand() {
        return [this](TreeItem node) { tarnel::OnExpanding(node, tree, context); };
    }

    // The order of these members matters: store and sources are built from dir, and context is
    // built from directory and the address of hooks. The store file itself is written only later,
    // in SetUp.
    TempDir dir;
    std::filesystem::path store = dir / "main.db";
    DataSources sources{dir, store};
    KTO_PS_Directory directory;
    MemoryTreeControl tree;
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
};

// Top, Mid and Low do exist, so a search that opened levels before finding Missing absent would
// add nodes and change the snapshot. Top/ ends in an empty name and is turned down as a DN.
TEST_F(TreeToolsTest, GoToOpensEachLevelAndAMissingDnLeavesTheTreeAsItWas) {
    const std::vector<std::u16string> before = snapshot();
    TreeItem found;
    EXPECT_EQ(tarnel::GoToDn(tree, directory, u"Top/Mid/Low/Missing", expand(), found),
              tarnel::GoToResult::NoEntry);
    EXPECT_EQ(tarnel::GoToDn(tree, directory, u"Top/", expand(), found), tarnel::GoToResult::BadDn);
    EXPECT_EQ(snapshot(), before);

    // The escaped name at depth 4, written as the lists write it.
    ASSERT_EQ(tarnel::GoToDn(tree, directory, u"Top/Mid/Low/Deep\\/est", expand(), found),
              tarnel::GoToResult::Found);
    // The label shows the bare name with its slash, while EntryDnOf gives the escaped form, which
    // can be passed to GoToDn again.
    EXPECT_EQ(tree.label(found), u"Deep/est[CLASS-Leaf][0]");
    EXPECT_EQ(tarnel::EntryDnOf(tree, found), u"Top/Mid/Low/Deep\\/est");
    EXPECT_EQ(tree.itemData(tree.parent(found))->state, tarnel::NodeState::EntryFilled);
}

// Going to Top/Mid first loads more of the tree, so the search has entries to pass over as well as
// attributes and values.
TEST_F(TreeToolsTest, FindGoesThroughAttributesAndValuesBothWaysAndWraps) {
    TreeItem found;
    ASSERT_EQ(tarnel::GoToDn(tree, directory, u"Top/Mid", expand(), found),
              tarnel::GoToResult::Found);
    using tarnel::SearchDirection;
    // An empty start item searches from the top. Case is ignored, and the label's leading space
    // does not stop a match.
    const TreeItem ports = tarnel::FindNode(tree, {}, u"ports", SearchDirection::Forward);
    EXPECT_EQ(tree.label(ports), u" Ports");
    const TreeItem first = tarnel::FindNode(tree, ports, u"0X", SearchDirection::Forward);
    EXPECT_EQ(tree.label(first), u"0x1F90");
    const TreeItem second = tarnel::FindNode(tree, first, u"0x", SearchDirection::Forward);
    EXPECT_EQ(tree.label(second), u"0xFFFE");
    EXPECT_EQ(tarnel::FindNode(tree, second, u"0x", SearchDirection::Forward), first); // wraps
    // Only two labels hold 0x, so going back from the first wraps round to the second.
    EXPECT_EQ(tarnel::FindNode(tree, first, u"0x", SearchDirection::Backward), second);
    EXPECT_FALSE(tarnel::FindNode(tree, first, u"zzz", SearchDirection::Forward));
}

TEST_F(TreeToolsTest, DetailsShowTheWholeEntryAttributeAndValue) {
    const TreeItem top = tree.firstChild(tree.root());
    tarnel::NodeDetails entry = tarnel::DescribeTreeNode(tree, top, directory);
    EXPECT_EQ(entry.kind, tarnel::NodeKind::Entry);
    EXPECT_EQ(entry.dn, u"Top");
    EXPECT_NE(entry.text.find(u"Tag        0x1f (31)"), std::u16string::npos);
    EXPECT_NE(entry.text.find(u"Key        0x0000000B00000001 (kind 11)"), std::u16string::npos);
    EXPECT_NE(entry.text.find(u"Attributes 2"), std::u16string::npos);
    // Then a table of every attribute, numbers in decimal beside their hex.
    EXPECT_NE(entry.text.find(u"\n\n"
                              u"Name   Type         Flag word   Values  First value\n"
                              u"Ports  11 (0x000B)  1 (0x0001)  2       8080 (0x1F90)\n"
                              u"Name   7 (0x0007)   0 (0x0000)  1       top\n"),
              std::u16string::npos)
        << kto::toUtf8(entry.text);

    const TreeItem ports = tarnel::FindNode(tree, {}, u" Ports", tarnel::SearchDirection::Forward);
    const tarnel::NodeDetails attribute = tarnel::DescribeTreeNode(tree, ports, directory);
    EXPECT_EQ(attribute.kind, tarnel::NodeKind::Attribute);
    EXPECT_EQ(attribute.dn, u"Top");
    EXPECT_NE(attribute.text.find(u"Type       11"), std::u16string::npos);
    EXPECT_NE(attribute.text.find(u"Flag word  0x0001"), std::u16string::npos);
    EXPECT_NE(attribute.text.find(u"Values     2"), std::u16string::npos);

    // The second value of Ports, 0xFFFE, is stored low byte first as fe ff. Read unsigned it is
    // 65534, and as a signed 16-bit number 65534 - 65536 = -2.
    const TreeItem value = tree.nextSibling(tree.firstChild(ports));
    const tarnel::NodeDetails number = tarnel::DescribeTreeNode(tree, value, directory);
    EXPECT_EQ(number.kind, tarnel::NodeKind::Value);
    EXPECT_EQ(number.bytes, (kto::Bytes{0xFE, 0xFF}));
    EXPECT_EQ(tarnel::HexOf(number.bytes.data(), 2), "feff");
    for (const char16_t* line : {u"Value      2 of 2, 2 bytes", u"Unsigned   65534",
                                 u"Signed     -2", u"00000000  fe ff"}) {
        EXPECT_NE(number.text.find(line), std::u16string::npos) << number.text.size();
    }

    // A big value: the dump is cut and says so, the bytes are all there to copy.
    TreeItem deep;
    ASSERT_EQ(tarnel::GoToDn(tree, directory, u"Top/Mid/Low/Deep\\/est", expand(), deep),
              tarnel::GoToResult::Found);
    // The entry's first child is its Blob attribute, and that node's first child is the value.
    const TreeItem blob = tree.firstChild(tree.firstChild(deep));
    const tarnel::NodeDetails big = tarnel::DescribeTreeNode(tree, blob, directory);
    EXPECT_EQ(big.bytes.size(), 5000u);
    EXPECT_NE(big.text.find(u"(the first 4096 of 5000 bytes"), std::u16string::npos);
    // 4096 is 0x1000, so a dump line with that offset would mean the cut came too late.
    EXPECT_EQ(big.text.find(u"00001000 "), std::u16string::npos);
}

// Nothing has been opened, so Mid and Other are absent although the store holds them. Levels count
// from 1 below the root, a value has no name of its own, and attributes and values carry the DN of
// their entry. The leading space of the label is left out of the text.
TEST_F(TreeToolsTest, TreeCsvListsLoadedNodesWithTheirLevelKindNameAndEntry) {
    std::ostringstream out;
    tarnel::WriteTreeCsv(out, tree);
    EXPECT_EQ(out.str(), "level,kind,name,text,dn\r\n"
                         "1,entry,Top,Top[CLASS-Container][1f] (Error),Top\r\n"
                         "2,attribute,Ports,Ports,Top\r\n"
                         "3,value,,0x1F90,Top\r\n"
                         "3,value,,0xFFFE,Top\r\n"
                         "2,attribute,Name,Name,Top\r\n"
                         "3,value,,top,Top\r\n");
}

} // namespace
