// The wx tree and the in-memory tree, filled and expanded alike, hold the same tree.
#include "KtoText.h"
#include "ListFill.h"
#include "MemoryTreeControl.h"
#include "TestStore.h"
#include "TreeFill.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <functional>
#include <sstream>
#include <vector>

using kto::testing::DataSources;
using kto::testing::keyOfKind;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

using Probe = std::function<std::string(tarnel::TreeItem)>;

// One line a node: depth, label and image as the window shows them, record state and path.
std::string describe(const tarnel::TreeControl& tree, tarnel::TreeItem item, int depth,
                     const Probe& labelAndImage) {
    // Goes depth first, a node's line before those of its subtree, so two equal texts mean the
    // same nodes in the same order and nesting.
    std::ostringstream out;
    for (auto child = tree.firstChild(item); child; child = tree.nextSibling(child)) {
        const tarnel::NodeRecord* record = tree.itemData(child);
        // "0 Alpha[CLASS-Test][0] 2 2 Alpha" reads as depth 0, the label, image 2, state 2, path
        // Alpha. A node without a record prints -1 and no path, so a record missing on one side
        // shows up.
        out << depth << " " << labelAndImage(child) << " "
            << (record ? static_cast<int>(record->state) : -1) << " "
            << (record ? kto::toUtf8(record->pathView()) : "") << "\n";
        out << describe(tree, child, depth + 1, labelAndImage);
    }
    return out.str();
}

// Gives each test a store in a temporary directory, opened, and an empty tree control in a shown
// frame; the tests fill trees from that store through context.
class WxTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names that differ in case alone stand at the top and under Alpha, and beta is written
        // first, so the order seen in a tree cannot be the order of writing.
        StoreBuilder(dir / "main.db")
            .entry("beta", "CLASS-Server", 1, keyOfKind(11))
            .text("KTOSrvBrowserName", "srv")
            .attribute("Flags", 6, {kto::littleEndian(3, 4)}, 1)
            .attribute("Twice", 7, {kto::utf16Value("same"), kto::utf16Value("same")})
            .entry("Alpha")
            .entry("Alpha/b")
            .entry("Alpha/B")
            .text("x", "y")
            .entry("alpha")
            .write();
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        frame = new wxFrame(nullptr, wxID_ANY, "tree test");
        window = new tarnel::CTreeCtrl(frame, wxID_ANY);
        frame->Show();
    }
    // Destroy leaves the deletion to idle time, so ProcessIdle finishes it here, tree control
    // included, while directory and context still exist.
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    // The order of these members matters: sources is built from dir, and context from directory
    // and the address of hooks, so each is declared after what it uses and is destroyed before it.
    TempDir dir;
    DataSources sources{dir, dir / "main.db"};
    KTO_PS_Directory directory;
    wxFrame* frame = nullptr;
    tarnel::CTreeCtrl* window = nullptr;
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
};

TEST_F(WxTreeTest, BothImplementationsOrderAndStoreAlike) {
    tarnel::MemoryTreeControl memory;
    tarnel::WxTreeControl wx(*window);

    // The wx tree is expanded through its own event, the in-memory one directly.
    window->Bind(wxEVT_TREE_ITEM_EXPANDING, [&](wxTreeEvent& event) {
        tarnel::OnExpanding(tarnel::WxTreeControl::toItem(event.GetItem()), wx, context);
    });
    for (tarnel::TreeControl* tree :
         {static_cast<tarnel::TreeControl*>(&memory), static_cast<tarnel::TreeControl*>(&wx)}) {
        tarnel::FillTree(tree->root(), u"", *tree, context);
    }
    // Looks for the path in the record, not for the label, and compares it exactly, so Alpha and
    // alpha stay apart. Nodes without a record are passed over; no match gives an empty item.
    const auto firstNamed = [](tarnel::TreeControl& tree, std::u16string_view path) {
        for (auto item = tree.firstChild(tree.root()); item; item = tree.nextSibling(item)) {
            if (tree.itemData(item) && tree.itemData(item)->pathView() == path) {
                return item;
            }
        }
        return tarnel::TreeItem{};
    };
    const auto alphaWx = firstNamed(wx, u"Alpha");
    ASSERT_TRUE(alphaWx);
    // Expand raises the event bound above, and that handler fills the node.
    window->Expand(tarnel::WxTreeControl::toId(alphaWx));
    tarnel::OnExpanding(firstNamed(memory, u"Alpha"), memory, context);

    const Probe memoryProbe = [&](tarnel::TreeItem item) {
        // kNoImage is printed as 0, the value the window's side gives for such a node; otherwise
        // the texts would differ though the trees agree.
        const int image = memory.image(item);
        return kto::toUtf8(memory.label(item)) + " " +
               std::to_string(image == tarnel::kNoImage ? 0 : image);
    };
    const Probe wxProbe = [&](tarnel::TreeItem item) {
        const wxTreeItemId id = tarnel::WxTreeControl::toId(item);
        return std::string(window->GetItemText(id).utf8_str()) + " " +
               std::to_string(window->GetItemImage(id));
    };
    const std::string expected = describe(memory, memory.root(), 0, memoryProbe);
    EXPECT_EQ(describe(wx, wx.root(), 0, wxProbe), expected);
    // The two fixed lines keep the comparison from passing on two trees that are empty or wrong
    // alike. State 2 on Alpha and 0 on its child B tell the expanded node from one not yet opened.
    EXPECT_EQ(expected.rfind("0 Alpha[CLASS-Test][0] 2 2 Alpha\n", 0), 0u) << expected;
    EXPECT_NE(expected.find("1 B[CLASS-Test][0] 2 0 Alpha/B\n"), std::string::npos) << expected;

    wx.deleteAllItems();
    EXPECT_FALSE(wx.firstChild(wx.root()));
}

// A tree filled in memory and moved in one go shows what a fill into the window shows, and its
// nodes move to the window's tree, each record held once.
TEST_F(WxTreeTest, ATreeFilledInMemoryCopiesInAsFilled) {
    tarnel::MemoryTreeControl memory;
    tarnel::FillTree(memory.root(), u"", memory, context);
    for (auto item = memory.firstChild(memory.root()); item; item = memory.nextSibling(item)) {
        // The comparison minds case, so the entry alpha stays unopened. Filling a node adds below
        // it and leaves the walk along its siblings undisturbed.
        if (memory.label(item).rfind(u"Alpha", 0) == 0) {
            tarnel::OnExpanding(item, memory, context);
        }
    }
    const Probe memoryProbe = [&](tarnel::TreeItem item) {
        const int image = memory.image(item);
        return kto::toUtf8(memory.label(item)) + " " +
               std::to_string(image == tarnel::kNoImage ? 0 : image);
    };
    // Taken before the move, as is the size below, because MoveLevel empties the in-memory tree.
    const std::string expected = describe(memory, memory.root(), 0, memoryProbe);

    const std::size_t nodes = memory.size();
    tarnel::WxTreeControl wx(*window);
    std::size_t copied = 0;
    {
        const tarnel::FillScope fill(wx);
        copied = tarnel::MoveLevel(memory, memory.root(), wx, wx.root());
    }
    EXPECT_EQ(copied, nodes);
    const Probe wxProbe = [&](tarnel::TreeItem item) {
        const wxTreeItemId id = tarnel::WxTreeControl::toId(item);
        return std::string(window->GetItemText(id).utf8_str()) + " " +
               std::to_string(window->GetItemImage(id));
    };
    EXPECT_EQ(describe(wx, wx.root(), 0, wxProbe), expected);
    EXPECT_NE(expected.find("1 B[CLASS-Test][0] 2 0 Alpha/B\n"), std::string::npos) << expected;
    // The nodes went over whole, records and all: none is left behind to be freed twice.
    EXPECT_EQ(memory.size(), 0u);
    EXPECT_FALSE(memory.firstChild(memory.root()));
    wx.deleteAllItems();
}

TEST_F(WxTreeTest, IllFormedTextShowsInTheWindowAsTheDumpPrintsIt) {
    // The two halves of one surrogate pair: together they make one character, each alone is
    // ill-formed UTF-16.
    constexpr char16_t kHigh = 0xD83D;
    constexpr char16_t kLow = 0xDE00;
    // Writes the units as they are, low byte first, and ends with a zero unit, so halves without a
    // partner go into the store unchanged: 0xD83D becomes 3D D8.
    const auto bytes = [](const std::u16string& text) {
        kto::Bytes out;
        for (const char16_t unit : text) {
            out.push_back(static_cast<std::uint8_t>(unit));
            out.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        out.insert(out.end(), {0, 0});
        return out;
    };
    const std::u16string lone = {kHigh, u'A'};
    // The high half lies at index 1022 and the low one at 1023, so a cut after 1023 units would
    // part them.
    const std::u16string pairAtTheCut = std::u16string(1022, u'a') + kHigh + kLow;
    StoreBuilder(dir / "odd.db")
        .entry("Odd")
        .attribute("Text", 7, {bytes(lone), bytes(pairAtTheCut), bytes({kLow})})
        .write();
    // From here the null name leads to odd.db. The dump started below is given no store path, so
    // oddSources has to live until it has run.
    DataSources oddSources(dir, dir / "odd.db");
    KTO_PS_Directory odd;
    ASSERT_EQ(odd.OpenDataSource(nullptr, 0, 0), KTO_OK);
    tarnel::FillContext oddContext{odd, 1, &hooks};
    tarnel::WxTreeControl wx(*window);
    tarnel::FillTree(wx.root(), u"", wx, oddContext);

    // The window's labels, indented as the dump indents them.
    std::string shown;
    std::vector<std::string> values;
    // A std::function, since a plain lambda cannot call itself by name. Each level has its own
    // cookie; a shared one would lose the parent's place.
    const std::function<void(const wxTreeItemId&, int)> print = [&](const wxTreeItemId& parent,
                                                                    int depth) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = window->GetFirstChild(parent, cookie); item.IsOk();
             item = window->GetNextChild(parent, cookie)) {
            const std::string label(window->GetItemText(item).utf8_str());
            shown += std::string(2 * static_cast<std::size_t>(depth), ' ') + label + "\n";
            // The entry is at depth 0, its attribute at 1 and the attribute's values at 2.
            if (depth == 2) {
                values.push_back(label);
            }
            print(item, depth + 1);
        }
    };
    print(window->GetRootItem(), 0);
    const std::string replacement = "\xEF\xBF\xBD";
    ASSERT_EQ(values.size(), 3u) << shown;
    EXPECT_EQ(values[0], replacement + "A");
    EXPECT_EQ(values[1], std::string(1022, 'a')); // the cut leaves out the whole pair
    EXPECT_EQ(values[2], replacement);

    // stderr is thrown away so that only the pane's own lines are compared with the window's.
    const kto::testing::ProcessResult dump =
        kto::testing::runProcess(std::string(TARNEL_DUMP_EXE) + " --pane directory 2>/dev/null");
    ASSERT_EQ(dump.status, 0);
    EXPECT_EQ(shown, dump.out);
}

} // namespace

namespace {

TEST(WxListTest, TheVirtualListShowsTheSortedRowsWithoutAWidgetPerRow) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list test");
    auto* window = new tarnel::CListCtrl(frame, wxID_ANY);
    window->AppendColumn("UID");
    window->AppendColumn("Full DN Path");
    frame->Show();
    {
        // Lives in an inner block, so it is gone before the window it refers to is destroyed.
        tarnel::WxListControl list(*window);
        {
            tarnel::FillScope fill(list);
            // Rows go in from the highest number down, so the rising order checked below can come
            // from sorting alone.
            for (int i = 99'999; i >= 0; --i) {
                const KTOString text(static_cast<std::uint64_t>(i));
                list.setColumnText(list.insertRow(list.rowCount(), text.view()), 1, u"dn");
            }
            EXPECT_EQ(window->GetItemCount(), 0); // shown once, when the batch ends
        }
        EXPECT_TRUE(window->HasFlag(wxLC_VIRTUAL));
        ASSERT_EQ(window->GetItemCount(), 100'000);
        EXPECT_EQ(window->GetItemText(0, 0), "0x0000000000000000");
        // 99,999 is 0x1869F, padded to sixteen digits. The padding makes the order of the texts
        // the order of the numbers.
        EXPECT_EQ(window->GetItemText(99'999, 0), "0x000000000001869F");
        EXPECT_EQ(window->GetItemText(99'999, 1), "dn");
        // Scrolls to the far end and lets the window paint, so the last rows are asked for before
        // the list is emptied.
        window->EnsureVisible(99'999);
        wxYield();
        list.deleteAllRows();
        EXPECT_EQ(window->GetItemCount(), 0);
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

// The cells show a name's hidden characters as the tree's labels do; the rows keep the names
// themselves, which the filter matches and the DNs given back hold.
TEST(WxListTest, CellsShowHiddenCharactersAndTheRowsKeepTheTrueText) {
    TempDir dir;
    const std::string override = "invoice\u202Efdp.exe";
    StoreBuilder(dir / "hidden.db")
        .entry("Ctx", "CLASS-ContextNode")
        .text("ATTRIBUTE-contextNodeID", "id\x1b[2J")
        .entry("ServerNeighborhoods", "CLASS-Container")
        .entry("ServerNeighborhoods/" + override, "CLASS-Server", 17)
        .u64("ATTRIBUTE-uid", 1)
        .entry("ServerNeighborhoods/two\nlines", "CLASS-Server", 17)
        .u64("ATTRIBUTE-uid", 2)
        .write();
    DataSources sources(dir, dir / "hidden.db");
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};

    auto* frame = new wxFrame(nullptr, wxID_ANY, "list test");
    auto* uidWindow = new tarnel::CListCtrl(frame, wxID_ANY);
    auto* contextWindow = new tarnel::CListCtrl(frame, wxID_ANY);
    auto* treeWindow = new tarnel::CTreeCtrl(frame, wxID_ANY);
    for (tarnel::CListCtrl* window : {uidWindow, contextWindow}) {
        window->AppendColumn("Text");
        window->AppendColumn("Full DN Path");
        window->SetSize(900, 200); // wide enough that no DN is cut
    }
    frame->Show();
    for (int i = 0; i < 10; ++i) {
        wxYield(); // the DN columns take the width
    }
    {
        tarnel::WxListControl uids(*uidWindow);
        tarnel::WxListControl contexts(*contextWindow);
        tarnel::WxTreeControl tree(*treeWindow);
        ASSERT_EQ(tarnel::FillUidList(uids, u"ServerNeighborhoods", context), 2u);
        ASSERT_EQ(tarnel::FillContextList(contexts, u"", context), 1u);
        tarnel::FillTree(tree.root(), u"ServerNeighborhoods", tree, context);

        const auto cell = [](tarnel::CListCtrl& window, long item, int column) {
            return std::string(window.GetItemText(item, column).utf8_str());
        };
        EXPECT_EQ(cell(*uidWindow, 0, 1), "ServerNeighborhoods/invoice\\u202Efdp.exe");
        // Two ways of showing: U+202E is spelled out as an escape, while these control characters
        // become their picture at 0x2400 plus the code: a line feed, 0x0A, gives U+240A, and ESC,
        // 0x1B, gives U+241B.
        EXPECT_EQ(cell(*uidWindow, 1, 1), "ServerNeighborhoods/two\u240Alines");
        EXPECT_EQ(cell(*contextWindow, 0, 0), "id\u241B[2J");
        EXPECT_EQ(cell(*contextWindow, 0, 1), "Ctx");
        // The same names in the tree, shown alike.
        std::vector<std::string> labels;
        for (auto item = tree.firstChild(tree.root()); item; item = tree.nextSibling(item)) {
            labels.emplace_back(
                treeWindow->GetItemText(tarnel::WxTreeControl::toId(item)).utf8_str());
        }
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0].rfind("invoice\\u202Efdp.exe[", 0), 0u) << labels[0];
        EXPECT_EQ(labels[1].rfind("two\u240Alines[", 0), 0u) << labels[1];

        // What is given back, and what the filter matches, is the name itself.
        const std::u16string trueDn = u"ServerNeighborhoods/invoice\u202Efdp.exe";
        // rowOfItem turns a line of the window into the row behind it; the two can differ once the
        // list is sorted or filtered.
        EXPECT_EQ(uids.columnText(uids.rowOfItem(0), 1), trueDn);
        EXPECT_EQ(uids.rowDns().count(trueDn), 1u);
        EXPECT_EQ(tarnel::MakeRowRecord(uids, uids.rowOfItem(0), 1)->dn(), trueDn);
        uids.setFilter(u"\u202E");
        EXPECT_EQ(uidWindow->GetItemCount(), 1);
        // The six characters the cell shows find nothing, because the row holds the one real
        // character.
        uids.setFilter(u"\\u202E");
        EXPECT_EQ(uidWindow->GetItemCount(), 0);
        uids.setFilter(u"");
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

} // namespace

namespace {

// A DN column fills the width the other columns leave; a DN too long for it shows its start and
// its last names, and the row's tooltip holds it whole.
TEST(WxListTest, ALongDnIsCutInTheMiddleOfAColumnThatFillsTheWidthAndItsTooltipHoldsItWhole) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list test", wxPoint(0, 0), wxSize(420, 300));
    auto* window = new tarnel::CListCtrl(frame, wxID_ANY);
    window->AppendColumn("UID", wxLIST_FORMAT_LEFT, 120);
    window->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 60);
    frame->Show();
    {
        tarnel::WxListControl list(*window);
        const std::u16string longDn =
            u"ServerNeighborhoods/Zone2221/Site7766/SRV190313/WxApp0153062/Ctx0017779/leaf";
        list.setColumnText(list.insertRow(0, u"0x0000000000000001"), 1, longDn);
        list.setColumnText(list.insertRow(1, u"0x0000000000000002"), 1, u"Short");
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
        // With a client area 410 wide and the first column at 120, spare is 290, and the DN column
        // must be 250 to 290 wide.
        const int spare = window->GetClientSize().x - window->GetColumnWidth(0);
        EXPECT_GT(window->GetColumnWidth(1), 60);
        EXPECT_LE(window->GetColumnWidth(1), spare);
        EXPECT_GE(window->GetColumnWidth(1), spare - 40); // at most a scroll bar short

        const std::string cut(window->GetItemText(0, 1).utf8_str());
        EXPECT_NE(cut.find("\u2026"), std::string::npos) << cut;
        EXPECT_EQ(cut.rfind("Serv", 0), 0u) << cut;
        EXPECT_NE(cut.find("/leaf"), std::string::npos) << cut;
        EXPECT_EQ(window->GetItemText(1, 1), "Short");
        EXPECT_EQ(list.columnText(0, 1), longDn); // the row keeps the DN whole

        wxRect row;
        ASSERT_TRUE(window->GetItemRect(0, row));
        // The rectangle is the control's; the rows' area lies under the header.
        const auto inRows = [&](const wxRect& rect) {
            // The point is 20 pixels into the DN column at half the row's height, turned to screen
            // coordinates and back into those of the rows' area. A row at 30, 20 high, gives y 40
            // before the conversion.
            return window->rowsArea()->ScreenToClient(window->ClientToScreen(
                wxPoint(window->GetColumnWidth(0) + 20, rect.GetTop() + rect.GetHeight() / 2)));
        };
        EXPECT_EQ(window->cutCellAt(inRows(row)).utf8_str(),
                  std::string("ServerNeighborhoods/Zone2221/Site7766/SRV190313/WxApp0153062/"
                              "Ctx0017779/leaf"));
        // The mouse over the row puts it in the tooltip.
        wxUIActionSimulator input;
        // The simulator moves the real pointer and takes screen coordinates. The yields after it
        // let the motion event arrive before the tooltip is read.
        input.MouseMove(window->rowsArea()->ClientToScreen(inRows(row)));
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
        EXPECT_EQ(window->rowsArea()->GetToolTipText(), tarnel::toWx(longDn));
        ASSERT_TRUE(window->GetItemRect(1, row));
        EXPECT_TRUE(window->cutCellAt(inRows(row)).empty()); // shown whole: no tooltip

        // The window made wider, the column follows and the DN shows whole.
        frame->SetSize(1400, 300);
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
        // The text is cut from the DN the row keeps, so widening brings it back whole.
        EXPECT_EQ(window->GetItemText(0, 1), tarnel::toWx(longDn));
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

} // namespace
