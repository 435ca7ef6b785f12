// Getting things out of the window with the keys and clicks a person uses: copy, find, go to a
// DN, export, a sorted column.
#include "WindowFixture.h"

#include "DetailsPanel.h"
#include "FindBar.h"
#include "ResourceIds.h"
#include "SubtreeExport.h"
#include "TestStore.h"

#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using tarnel::testing::pump;
using tarnel::testing::pumpUntil;
using tarnel::testing::WindowTest;

// Gives back an empty string both when the clipboard cannot be opened and when it holds no text,
// so a copy that did not happen shows up as a mismatch in the caller's EXPECT_EQ.
wxString clipboardText() {
    wxClipboardLocker locker;
    wxTextDataObject data;
    // The locker is tested first because GetData needs an open clipboard. It stays open until the
    // locker goes out of scope on return.
    if (!locker || !wxTheClipboard->GetData(data)) {
        return {};
    }
    return data.GetText();
}

// Shared steps for the tests below. Each reads what the window shows, through the control itself,
// and not what the code behind it holds.
class PaneToolsTest : public WindowTest {
protected:
    wxTreeItemId selectedTreeItem() const { return view->mainTree()->GetSelection(); }

    // `tab` must be one whose pane is a list, since the cast is not checked. The ASSERT leaves
    // only this helper: the calling test runs on after a failure, with an empty list.
    void fillList(int tab) {
        selectTab(tab);
        menuCommand(tarnel::res::kCommandRefresh);
        ASSERT_GT(rows(static_cast<tarnel::CListCtrl*>(view->pane(tab))), 0);
    }

    // Texts come in the order shown, so two calls can be compared to tell whether a sort or
    // refresh moved the rows.
    std::vector<wxString> column(tarnel::CListCtrl* list, int col) const {
        std::vector<wxString> texts;
        for (long i = 0; i < list->GetItemCount(); ++i) {
            texts.push_back(list->GetItemText(i, col));
        }
        return texts;
    }
};

TEST_F(PaneToolsTest, GoToADnAtDepthFourThenCopyItsLabelAndDn) {
    // The first three names exist and the fourth does not. The message quotes the part of the path
    // that was found and the one name missing below it, and the call returns false.
    EXPECT_FALSE(view->GoToDn(u"ServerNeighborhoods/North/SRV01/Nowhere"));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
              wxString::FromUTF8("“ServerNeighborhoods/North/SRV01” has no child “Nowhere”"));
    ASSERT_TRUE(view->GoToDn(u"ServerNeighborhoods/North/SRV01/Billing"));
    const wxTreeItemId billing = selectedTreeItem();
    ASSERT_TRUE(billing.IsOk());
    // The bracket is part of the prefix, so a sibling whose name merely begins with "Billing"
    // would not pass.
    EXPECT_TRUE(view->mainTree()->GetItemText(billing).StartsWith("Billing["));
    EXPECT_TRUE(view->mainTree()->IsVisible(billing));

    focusPane();
    press('C', wxMOD_CONTROL);
    // Ctrl+C takes the label exactly as the tree draws it, bracketed part included; with Shift
    // added it is the full path, in the form GoToDn accepts.
    EXPECT_EQ(clipboardText(), view->mainTree()->GetItemText(billing));
    press('C', wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_EQ(clipboardText(), "ServerNeighborhoods/North/SRV01/Billing");
}

TEST_F(PaneToolsTest, FindFiltersAListAsYouTypeAndEscGivesTheListBack) {
    fillList(tarnel::kTabUids);
    auto* list = view->uidList();
    // Counted before anything is typed: it is both the total in the bar's "n of m rows" and the
    // count that must come back after Esc.
    const long all = rows(list);
    focusPane();
    press('F', wxMOD_CONTROL);
    ASSERT_TRUE(view->findBarShown());
    typeText("srv02");
    // The filter need not be done when typing returns, so the test waits for the count to drop.
    // That needs a store with at least one row that does not match, or the wait fails.
    ASSERT_TRUE(pumpUntil([&] { return rows(list) < all; }));
    for (const wxString& dn : column(list, 1)) {
        // The text was typed in lower case and the DNs are lowered before the look-up, so a row
        // found by ignoring case, such as one under SRV02, counts as a match.
        EXPECT_NE(dn.Lower().Find("srv02"), wxNOT_FOUND) << dn;
    }
    EXPECT_EQ(view->findBar()->info(), wxString::Format("%ld of %ld rows", rows(list), all));
    // The row is remembered by its DN because its index holds only under the filter: row 0 of the
    // filtered list may be far down the full one.
    const wxString kept = list->GetItemText(0, 1);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    press(WXK_ESCAPE);
    EXPECT_FALSE(view->findBarShown());
    EXPECT_EQ(rows(list), all);
    EXPECT_EQ(wxWindow::FindFocus(), list);
    // Starting from -1 makes the search include row 0; the result is -1 when nothing is selected,
    // which the next line rules out before the index is used.
    const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(list->GetItemText(selected, 1), kept);

    // Two rows copied, each as text and DN.
    list->SetItemState(selected + 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The row after the kept one is added to the selection, so the list must have one there. Every
    // copied row ends in a newline, the last included, with a tab between its two columns.
    press('C', wxMOD_CONTROL);
    EXPECT_EQ(clipboardText(), list->GetItemText(selected, 0) + "\t" + kept + "\n" +
                                   list->GetItemText(selected + 1, 0) + "\t" +
                                   list->GetItemText(selected + 1, 1) + "\n");
}

TEST_F(PaneToolsTest, FindInATreeReachesAttributesAndValuesAndF3GoesOn) {
    ASSERT_TRUE(view->GoToDn(u"Contexts/Sales/EMEA"));
    const wxTreeItemId start = selectedTreeItem();
    focusPane();
    press('F', wxMOD_CONTROL);
    auto* tree = view->mainTree();
    // Part of a name moves nothing while it is typed; F3 goes to the next that contains it.
    typeText("contextnodeid");
    // Compared as items and not by label, because several nodes carry the same attribute name; the
    // same goes for the steps forward and back below.
    EXPECT_EQ(selectedTreeItem(), start);
    EXPECT_EQ(view->findBar()->info(), "Enter: the next that contains it");
    press(WXK_F3);
    const wxTreeItemId first = selectedTreeItem();
    // The typed text was lower case and had neither the leading space nor the "ATTRIBUTE-" part,
    // so this shows a match inside the label that ignores case.
    EXPECT_EQ(tree->GetItemText(first), " ATTRIBUTE-contextNodeID");
    press(WXK_F3);
    EXPECT_NE(selectedTreeItem(), first);
    EXPECT_EQ(tree->GetItemText(selectedTreeItem()), " ATTRIBUTE-contextNodeID");
    press(WXK_F3, wxMOD_SHIFT);
    EXPECT_EQ(selectedTreeItem(), first);
    // A place stepped to stays when the bar closes.
    press(WXK_ESCAPE);
    EXPECT_FALSE(view->findBarShown());
    EXPECT_EQ(selectedTreeItem(), first);
}

TEST_F(PaneToolsTest, FindMovesOnlyToAWholeNameAndEscPutsTheSelectionBack) {
    ASSERT_TRUE(view->GoToDn(u"Contexts/Sales/EMEA"));
    const wxTreeItemId start = selectedTreeItem();
    focusPane();
    press('F', wxMOD_CONTROL);
    auto* tree = view->mainTree();
    // The whole name of an attribute, without its leading space, takes the selection there.
    typeText("attribute-contextnodeid");
    // The starting node is an entry, whose label has no leading space, so a label that starts with
    // one means the selection has moved to an attribute.
    ASSERT_TRUE(pumpUntil([&] { return tree->GetItemText(selectedTreeItem()).StartsWith(" "); }));
    EXPECT_EQ(tree->GetItemText(selectedTreeItem()), " ATTRIBUTE-contextNodeID");
    press(WXK_ESCAPE);
    EXPECT_FALSE(view->findBarShown());
    // Here the selection moved by typing alone, so Esc undoes it. In the test before, F3 had
    // stepped to the node and Esc left it selected.
    EXPECT_EQ(selectedTreeItem(), start);

    // Nothing loaded matches: the bar says so and offers the store's search, which Enter runs
    // below the selection.
    ASSERT_TRUE(view->GoToDn(u"ServerNeighborhoods"));
    const wxTreeItemId base = selectedTreeItem();
    focusPane();
    press('F', wxMOD_CONTROL);
    typeText("SRV01");
    EXPECT_EQ(view->findBar()->info(), "not found in the loaded nodes");
    EXPECT_EQ(selectedTreeItem(), base);
    press(WXK_RETURN);
    EXPECT_EQ(view->currentTab(), tarnel::kTabSearch);
    EXPECT_FALSE(view->findBarShown());
    // The Search tab comes to the front before the search is known to be done, so its status and
    // rows are read only after the wait.
    waitForWalk();
    EXPECT_TRUE(view->StatusOf(tarnel::kTabSearch).StartsWith("Search: 1 matched"))
        << view->StatusOf(tarnel::kTabSearch);
    ASSERT_EQ(rows(view->searchList()), 1);
    EXPECT_EQ(view->searchList()->GetItemText(0, 0), "ServerNeighborhoods/North/SRV01");
}

TEST_F(PaneToolsTest, DetailsShowTheSelectionAndEnterOnARowGoesToItsEntry) {
    fillList(tarnel::kTabContextIds);
    focusPane();
    press(WXK_F4);
    ASSERT_TRUE(view->detailsShown());
    auto* list = view->contextList();
    list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    pump();
    // Read before Enter, which brings another tab to the front. The same DN is then looked for in
    // the details of both the row and the tree node.
    const wxString dn = list->GetItemText(1, 1);
    // The spaces after "DN" are part of the text looked for, so a change to how the panel pads its
    // labels breaks this check and the one after Enter.
    EXPECT_NE(view->details()->text().Find("DN         " + dn), wxNOT_FOUND);

    press(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return view->currentTab() == tarnel::kTabDirectory; }));
    EXPECT_TRUE(view->mainTree()->IsShown());
    EXPECT_NE(view->details()->text().Find("DN         " + dn), wxNOT_FOUND);
    press(WXK_F4);
    EXPECT_FALSE(view->detailsShown());
}

TEST_F(PaneToolsTest, AHeaderClickSortsAndASecondReversesUntilTheNextRefresh) {
    fillList(tarnel::kTabUids);
    auto* list = view->uidList();
    // Column 0 as first listed. The clicks sort by column 1, so this order is what the refresh at
    // the end has to bring back.
    const std::vector<wxString> natural = column(list, 0);
    // A real click on the header of the DN column.
    wxUIActionSimulator input;
    // The first column's width plus 40 pixels lands inside the second column, and 8 pixels down is
    // within the header row. Both are added to a screen position because the simulator moves the
    // real pointer.
    const wxPoint header = list->GetScreenPosition() + wxPoint(list->GetColumnWidth(0) + 40, 8);
    for (int click = 0; click < 2; ++click) {
        wxMilliSleep(600); // two clicks, not a double click
        input.MouseMove(header);
        pump();
        input.MouseClick();
        pump();
        std::vector<wxString> dns = column(list, 1);
        std::vector<wxString> sorted = dns;
        // The first pass expects ascending and the second descending order. The sort is stable and
        // starts from the order shown, so DNs that compare equal keep their places and cannot fail
        // the test.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const wxString& a, const wxString& b) {
            const int order = a.CmpNoCase(b);
            return click == 0 ? order < 0 : order > 0;
        });
        EXPECT_EQ(dns, sorted) << click;
    }
    EXPECT_EQ(list->GetSortIndicator(), 1);
    EXPECT_FALSE(list->IsAscendingSortIndicator());
    menuCommand(tarnel::res::kCommandRefresh);
    EXPECT_EQ(column(list, 0), natural);
}

TEST_F(PaneToolsTest, ExportWritesTheShownRowsAsCsvAndATreeAsJson) {
    fillList(tarnel::kTabUids);
    kto::testing::TempDir dir;
    ASSERT_TRUE(view->ExportPane((dir / "uids.csv").string()));
    // Opened as binary so that the "\r\n" line ends are compared as written.
    std::ifstream csv(dir / "uids.csv", std::ios::binary);
    std::stringstream text;
    text << csv.rdbuf();
    const std::string written = text.str();
    // With a start position of 0, rfind can match only at the beginning, so this checks that the
    // header is the first line.
    EXPECT_EQ(written.rfind("UID,Full DN Path\r\n", 0), 0u);
    // One line per row plus the header: 5 rows give 6 newlines. This holds as long as no field
    // contains a newline of its own.
    EXPECT_EQ(static_cast<long>(std::count(written.begin(), written.end(), '\n')),
              rows(view->uidList()) + 1);
    EXPECT_NE(written.find("ServerNeighborhoods/North/SRV01/Billing\r\n"), std::string::npos);

    selectTab(tarnel::kTabDirectory);
    ASSERT_TRUE(view->ExportPane((dir / "tree.json").string()));
    std::ifstream json(dir / "tree.json");
    std::stringstream tree;
    tree << json.rdbuf();
    EXPECT_NE(tree.str().find("\"label\": \"Contexts[CLASS-ContextNode]"), std::string::npos);
}

TEST_F(PaneToolsTest, SeveralSelectedRowsAreExportedAloneAndASubtreeIsReadWholeFromTheStore) {
    fillList(tarnel::kTabUids);
    auto* list = view->uidList();
    // Rows are counted from 0 and row 3 is used below, so at least four are needed.
    ASSERT_GT(rows(list), 3);
    kto::testing::TempDir dir;
    const auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Rows 1 and 3 leave a gap on purpose: an export of the whole range between them would add row
    // 2 and fail the comparison.
    for (const long row : {1L, 3L}) {
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    pump();
    ASSERT_TRUE(view->ExportPane((dir / "two.csv").string()));
    // The expected fields are joined without quotes, so the two rows must hold nothing that CSV
    // has to quote.
    EXPECT_EQ(read(dir / "two.csv"), "UID,Full DN Path\r\n" +
                                         list->GetItemText(1, 0).ToStdString() + "," +
                                         list->GetItemText(1, 1).ToStdString() + "\r\n" +
                                         list->GetItemText(3, 0).ToStdString() + "," +
                                         list->GetItemText(3, 1).ToStdString() + "\r\n");

    // An entry whose levels below are not loaded: all of them are written, as read from the store.
    ASSERT_NE(frame->GetMenuBar()->FindItem(tarnel::res::kCommandExportSubtree), nullptr);
    ASSERT_TRUE(view->GoToDn(u"ServerNeighborhoods/North"));
    KTO_PS_Directory store;
    // Opened apart from the window, so the expected text comes from the store and not from the
    // nodes the tree has loaded.
    ASSERT_EQ(store.OpenDataSource(nullptr, 0, 0), KTO_OK);
    for (const auto& [name, format] : {std::pair{"north.txt", tarnel::ExportFormat::Text},
                                       std::pair{"north.csv", tarnel::ExportFormat::Csv},
                                       std::pair{"north.json", tarnel::ExportFormat::Json}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(view->ExportSubtree((dir / name).string()));
        std::ostringstream expected;
        // The same writer makes the expected text, so the comparison proves that the window passes
        // on the right entry, depth and format for the file's extension, not that the format
        // itself is right.
        ASSERT_EQ(tarnel::WriteSubtree(expected, store, u"ServerNeighborhoods/North",
                                       tarnel::kAllLevels, format)
                      .status,
                  KTO_OK);
        EXPECT_EQ(read(dir / name), expected.str());
        // Billing lies two levels below North. Finding it rules out two outputs that agree only
        // because both stop too early.
        EXPECT_NE(read(dir / name).find("Billing"), std::string::npos);
        EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Exported "))
            << frame->GetStatusBar()->GetStatusText(0);
    }
}

TEST_F(PaneToolsTest, ExportNeverWritesOverTheStoreTheTreeShows) {
    kto::testing::TempDir dir;
    const auto store = dir / "shown.db";
    kto::testing::StoreBuilder(store).entry("Shown", "CLASS-Test").write();
    ASSERT_TRUE(openStore(store.string(), false));
    // Reads the file afresh at each call, so the contents before and after the refused export can
    // be compared byte for byte.
    const auto bytes = [&] {
        std::ifstream in(store, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    EXPECT_FALSE(view->ExportPane(store.string()));
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Not exported: will not write"))
        << frame->GetStatusBar()->GetStatusText(0);
}

// A store whose every entry row is damaged shows an empty tree that says why, not nothing.
TEST_F(PaneToolsTest, AnEmptyPaneOfDamagedRowsSaysHowManyItSkipped) {
    kto::testing::TempDir dir;
    const auto store = dir / "damaged.db";
    kto::testing::StoreBuilder(store).entry("A").entry("B").entry("C").write();
    // Without a WHERE clause the update reaches all three entries, hence the empty tree and the 3
    // in the status text.
    kto::testing::runSql(store, "UPDATE entries SET tag = -1");
    ASSERT_TRUE(openStore(store.string(), false));
    EXPECT_EQ(view->mainTree()->GetCount(), 0u);
    const wxString status = frame->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(status.Contains("; 3 damaged rows skipped (ktostore check names them)")) << status;
    KTO_SetDataSourceLocation(nullptr, nullptr); // the data-source file's store again
}

TEST_F(PaneToolsTest, OpeningAStoreFileFillsTheDirectoryAndTheStatusBarNamesItPerTab) {
    fillList(tarnel::kTabUids);
    kto::testing::TempDir dir;
    const auto other = dir / "other.db";
    kto::testing::StoreBuilder(other).entry("Elsewhere", "CLASS-Test").write();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // window tries to open it.
    std::ofstream(dir / "junk.db") << "not a store\n";

    ASSERT_TRUE(openStore(other.string(), false));
    EXPECT_EQ(view->currentTab(), tarnel::kTabDirectory);
    auto* tree = view->mainTree();
    wxTreeItemIdValue cookie;
    EXPECT_TRUE(tree->GetItemText(tree->GetFirstChild(tree->GetRootItem(), cookie))
                    .StartsWith("Elsewhere["));
    EXPECT_EQ(rows(view->uidList()), 0); // its rows were of the store read before
    const wxString directoryStatus = frame->GetStatusBar()->GetStatusText(0);
    // The time taken varies from run to run, so only the text before and after it is checked.
    EXPECT_TRUE(directoryStatus.StartsWith("Directory: 1 entries added in ")) << directoryStatus;
    EXPECT_TRUE(directoryStatus.EndsWith(" s (" + other.string() + ")")) << directoryStatus;

    selectTab(tarnel::kTabUids);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
              "UIDs: press F5 to list the unique identifiers (" + other.string() + ")");
    selectTab(tarnel::kTabDirectory);
    // The very same text, elapsed time included, shows that each tab's status is kept and not
    // worked out again when the tab returns.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), directoryStatus);

    // A file that is no store changes nothing, and says why.
    EXPECT_FALSE(openStore((dir / "junk.db").string(), false));
    // The first node is fetched again from the root, so this would notice a tree that was cleared
    // or refilled by the failed open.
    EXPECT_TRUE(tree->GetItemText(tree->GetFirstChild(tree->GetRootItem(), cookie))
                    .StartsWith("Elsewhere["));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
              (dir / "junk.db").string() +
                  " was not opened as the main store: not a store: it is not an SQLite file.");
    KTO_SetDataSourceLocation(nullptr, nullptr); // the data-source file's store again
}

} // namespace
