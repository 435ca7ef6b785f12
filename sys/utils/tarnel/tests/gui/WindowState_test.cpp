// The window keeps its state: a store that will not open changes nothing, the keyboard stays
// with the pane in front, the window's settings come back on the next start, a dropped file
// opens, and Back returns to where the person was.
#include "WindowFixture.h"

#include "CTabView.h"
#include "DetailsPanel.h"
#include "FindBar.h"
#include "MainFrame.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "StoreDropTarget.h"
#include "Strings.h"
#include "TarnelApp.h"
#include "TestStore.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include <fstream>

namespace {

using tarnel::testing::app;
using tarnel::testing::pump;
using tarnel::testing::pumpUntil;
using tarnel::testing::StoreWindowTest;

// Gives an empty string both when the clipboard cannot be opened and when it holds no text, so a
// test comparing with the expected text fails rather than waits. The locker keeps the clipboard
// open for GetData and closes it on every way out.
wxString clipboardText() {
    wxClipboardLocker locker;
    wxTextDataObject data;
    if (!locker || !wxTheClipboard->GetData(data)) {
        return {};
    }
    return data.GetText();
}

// Tests that need a second start of the program or files of their own. restart() replaces `frame`
// and `view`, so a pointer to a list, tree or menu taken before it must be fetched again from the
// new view.
class WindowStateTest : public StoreWindowTest {
protected:
    // The window closed and made again, as on the next start of the program.
    void restart() {
        // Close only marks the frame for deletion; the idle pass deletes it. Both come before the
        // new window is made, so that the view looked up below is the new window's and the old one
        // has already written its settings.
        frame->Close(true);
        wxTheApp->ProcessIdle();
        pump();
        // SetUp wipes the configuration before it makes a window; here it is left alone, so the
        // new window reads what the closed one wrote.
        frame = app().CreateMainWindow();
        ASSERT_NE(frame, nullptr);
        view = wxDynamicCast(app().docManager()->GetAnyUsableView(), tarnel::CTabView);
        ASSERT_NE(view, nullptr);
        pump();
    }

    // For tabs whose pane is a list only: the cast below is unchecked, and a tree's tab would make
    // it invalid. menuCommand returns after the walk has ended, so the rows can be counted at
    // once.
    void fillList(int tab) {
        selectTab(tab);
        menuCommand(tarnel::res::kCommandRefresh);
        ASSERT_GT(rows(static_cast<tarnel::CListCtrl*>(view->pane(tab))), 0);
    }

    // A click on a tab of the strip, where the strip says the tab is.
    void clickTab(int tab) {
        wxNotebook* strip = view->tabStrip();
        const int y = view->mainTree()->GetPosition().y / 2;
        // Tab widths depend on font and theme, so the strip is probed every 4 pixels until it
        // reports the wanted tab. The first hit lies at most 3 pixels past the tab's left edge,
        // and the click goes 8 further in: a tab starting at 40 is first hit at 42 and clicked at
        // 50.
        for (int x = 2; x < strip->GetClientSize().x; x += 4) {
            long flags = 0;
            if (strip->HitTest(wxPoint(x, y), &flags) == tab) {
                wxUIActionSimulator input;
                input.MouseMove(strip->ClientToScreen(wxPoint(x + 8, y)));
                pump();
                input.MouseClick();
                pump();
                // The simulated click comes back as an event, so the change of tab is waited for.
                // Returning after the first hit leaves the failure below for a strip on which no
                // probe found the tab.
                ASSERT_TRUE(pumpUntil([&] { return view->currentTab() == tab; }));
                return;
            }
        }
        FAIL() << "no tab " << tab << " on the strip";
    }

    // A member, so it outlives TearDown: the window is closed and both store locations are reset
    // before the folder's object goes.
    kto::testing::TempDir dir;
};

TEST_F(WindowStateTest, AFileThatIsNoStoreLeavesTheTreeTheListsAndTheDetailsAsTheyWere) {
    fillList(tarnel::kTabContextIds);
    const long listRows = rows(view->contextList());
    selectTab(tarnel::kTabDirectory);
    ASSERT_TRUE(view->GoToDn(u"ServerNeighborhoods/North/SRV01/Billing"));
    view->ShowDetails(true);
    pump();
    // Taken before the first bad file is tried. Each case is compared with these same values, so a
    // change made by one case also shows in those after it.
    const unsigned nodes = treeItems(view->mainTree());
    const wxString selected = view->mainTree()->GetItemText(view->mainTree()->GetSelection());
    const wxString details = view->details()->text();
    ASSERT_FALSE(details.empty());

    const auto textFile = dir / "notes.db";
    std::ofstream(textFile) << "not a store at all\n";
    const auto plainSqlite = dir / "plain.db";
    kto::testing::runSql(plainSqlite, "CREATE TABLE t(x)");
    // Three ways to be no store, each with its own reason: a file SQLite cannot read, a sound
    // SQLite file lacking the tables, and a path where nothing was ever written.
    const struct {
        std::filesystem::path file;
        const char* reason;
    } cases[] = {
        {textFile, "not a store: it is not an SQLite file"},
        {plainSqlite, "not a store: it is an SQLite file without the directory's tables"},
        {dir / "missing.db", "there is no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        // Cleared for each case, so that the count of 1 below means one box for this file and not
        // the sum so far. The catcher answers the box with OK, which lets OpenStore return.
        boxes.messages.clear();
        EXPECT_FALSE(view->OpenStore(c.file.string(), false));
        // Had the refused open started a walk, it would end here, so the comparisons see the final
        // state and not one about to change.
        waitForWalk();
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_NE(boxes.messages[0].Find(c.file.string()), wxNOT_FOUND) << boxes.messages[0];
        EXPECT_NE(boxes.messages[0].Find(c.reason), wxNOT_FOUND) << boxes.messages[0];
        EXPECT_EQ(treeItems(view->mainTree()), nodes);
        EXPECT_EQ(view->mainTree()->GetItemText(view->mainTree()->GetSelection()), selected);
        EXPECT_EQ(view->details()->text(), details);
        EXPECT_EQ(rows(view->contextList()), listRows);
        EXPECT_EQ(view->contextList()->emptyText(), "");
        EXPECT_EQ(view->currentTab(), tarnel::kTabDirectory);
    }
    // The store read before is still the one read.
    pressF5();
    waitForWalk();
    EXPECT_EQ(treeItems(view->mainTree()), nodes);
}

TEST_F(WindowStateTest, AStoreMissingAtStartUpIsNamedInTheStatusBarAndItsEmptyTree) {
    const auto missing = dir / "nonexistent.db";
    // Setting a location succeeds even though the file is missing; the failure shows only when the
    // new window opens the store. It must therefore be set before restart().
    ASSERT_EQ(KTO_SetDataSourceLocation(nullptr, ("sqlite:" + missing.string()).c_str()), KTO_OK);
    restart();
    EXPECT_EQ(treeItems(view->mainTree()), 0u);
    EXPECT_EQ(status(), "Directory: the main store nonexistent.db could not be opened: there is "
                        "no such file");
    const wxStaticText* hint = nullptr;
    // The hint is a static text laid over the tree as its child. Hidden ones are passed over, so a
    // hint that exists but is not shown leaves the pointer null and fails the assertion.
    for (wxWindow* child : view->mainTree()->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->IsShown()) {
            hint = text;
        }
    }
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->GetLabel(), "nonexistent.db could not be opened: there is no such file");
    EXPECT_EQ(frame->GetTitle(), "Vexford Tarnel");
}

TEST_F(WindowStateTest, NoCacheSetUpIsSaidWithoutAnEmptyLocationOrAFileNobodyWrote) {
    const char* before = std::getenv("KTO_DATASOURCES");
    // Copied, because changing the environment may invalidate the text getenv returned. After
    // that, `before` serves only to tell whether the variable was set at all.
    const std::string kept = before ? before : "";
    ::setenv("KTO_DATASOURCES", (dir / "never-written").c_str(), 1);
    ASSERT_EQ(KTO_SetDataSourceLocation(nullptr,
                                        ("sqlite:" + std::string(SAMPLE_DIR) + "/../x.db").c_str()),
              KTO_OK);
    restart();
    // Both texts are read while the variable still names the file never written; they are checked
    // after it has been put back.
    const wxString said = view->StatusOf(tarnel::kTabLhc);
    selectTab(tarnel::kTabCompare);
    const wxString compare = status();
    // The environment belongs to the whole process, and later tests read it too. A variable that
    // was not set is removed again, which is not the same as setting it to nothing.
    if (before) {
        ::setenv("KTO_DATASOURCES", kept.c_str(), 1);
    } else {
        ::unsetenv("KTO_DATASOURCES");
    }
    EXPECT_EQ(said, tarnel::res::LoadString(tarnel::res::kStringNoCacheConfigured));
    EXPECT_EQ(compare.Find("never-written"), wxNOT_FOUND) << compare;
    EXPECT_EQ(compare.Find("()"), wxNOT_FOUND) << compare;
}

TEST_F(WindowStateTest, AfterATabClickCtrlPageDownOrF5TheListInFrontTakesHomeAndCopy) {
    fillList(tarnel::kTabUids);
    auto* list = view->uidList();
    // The form in which a copied row is expected: its first two columns with a tab between them
    // and a newline at the end.
    const wxString firstRow = list->GetItemText(0, 0) + "\t" + list->GetItemText(0, 1) + "\n";
    // All three rounds expect the same text, so the clipboard is emptied first; otherwise a copy
    // that never happened would pass on what the round before left. No focus is set here, since
    // press() sends keys to whichever window has it, and that is what is being tested.
    const auto homeThenCopy = [&](const char* after) {
        SCOPED_TRACE(after);
        wxTheClipboard->Open();
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
        press(WXK_HOME);
        press('C', wxMOD_CONTROL);
        EXPECT_EQ(clipboardText(), firstRow);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    };
    // Away and back, so that the second click really changes the tab; the UIDs tab is already in
    // front after the fill.
    clickTab(tarnel::kTabDirectory);
    clickTab(tarnel::kTabUids);
    homeThenCopy("a tab click");
    press(WXK_PAGEUP, wxMOD_CONTROL);
    press(WXK_PAGEDOWN, wxMOD_CONTROL);
    ASSERT_EQ(view->currentTab(), tarnel::kTabUids);
    homeThenCopy("Ctrl+PgUp, Ctrl+PgDn");
    pressF5();
    waitForWalk();
    pump();
    homeThenCopy("F5");
    press(WXK_END);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED),
              list->GetItemCount() - 1);
}

TEST_F(WindowStateTest, TabNeverStopsOnAWindowThatShowsNoFocus) {
    focusPane();
    for (int step = 0; step < 6; ++step) {
        press(WXK_TAB);
        wxWindow* focus = wxWindow::FindFocus();
        ASSERT_NE(focus, nullptr);
        // The strip's empty pages are no stop: the strip itself, or a pane, has the keyboard.
        EXPECT_TRUE(focus == view->tabStrip() || focus->GetParent() == view->form() ||
                    focus->GetParent()->GetParent() == view->form() ||
                    !view->form()->IsDescendant(focus))
            << focus->GetClassInfo()->GetClassName();
        // The strip's pages are its direct children. If the strip lies directly on the form, a
        // page passes the grandchild condition above, so it is ruled out separately.
        EXPECT_FALSE(focus->GetParent() == view->tabStrip()) << "an empty page";
    }
}

TEST_F(WindowStateTest, SizeDetailsColumnsTabAndLastStoreComeBackOnTheNextStart) {
    frame->SetClientSize(frame->FromDIP(wxSize(1000, 700)));
    pump();
    view->ShowDetails(true);
    pump();
    view->uidList()->SetColumnWidth(0, 123);
    selectTab(tarnel::kTabUids);
    const auto opened = dir / "opened.db";
    kto::testing::StoreBuilder(opened).entry("Opened").write();
    ASSERT_TRUE(openStore(opened.string(), false));
    EXPECT_EQ(frame->GetTitle(), "opened.db - Vexford Tarnel");
    // Selected again after the open, so that UIDs is in front at the close whatever the open did
    // to the tab.
    selectTab(tarnel::kTabUids);
    // The size the window really got, which a window manager may have made different from the one
    // asked for.
    const wxSize size = frame->GetClientSize();
    restart();

    wxConfigBase& config = *wxConfigBase::Get();
    EXPECT_TRUE(wxFileName::FileExists(wxString(std::getenv("XDG_CONFIG_HOME")) + "/" +
                                       wxTheApp->GetAppName() + ".conf"));
    EXPECT_EQ(frame->GetClientSize(), size);
    EXPECT_TRUE(view->detailsShown());
    EXPECT_EQ(view->uidList()->GetColumnWidth(0), 123);
    EXPECT_EQ(view->currentTab(), tarnel::kTabUids);
    // The file history, as File > Recent Stores lists it.
    ASSERT_NE(app().docManager()->GetFileHistory(), nullptr);
    // The history puts the newest file first, so the store just opened is at index 0.
    ASSERT_GE(app().docManager()->GetFileHistory()->GetCount(), 1u);
    EXPECT_EQ(app().docManager()->GetFileHistory()->GetHistoryFile(0), opened.string());
    wxMenu* recent = tarnel::res::RecentStoresMenu(*frame->GetMenuBar());
    ASSERT_NE(recent, nullptr);
    EXPECT_GE(recent->GetMenuItemCount(), 1u);

    // A start whose data-source file names no main store opens the one opened last.
    {
        kto::testing::LocationSources none(dir, "", "");
        // Drops the location that opening the store had set, which would otherwise satisfy the
        // check below without anything being restored. The block keeps the substitute sources
        // alive until that check is done.
        KTO_SetDataSourceLocation(nullptr, nullptr);
        tarnel::RestoreLastStores(config);
        KTO_DataSourceState state;
        ASSERT_EQ(KTO_GetDataSourceState(nullptr, state), KTO_OK);
        EXPECT_EQ(state.location, "sqlite:" + opened.string());
    }
}

TEST_F(WindowStateTest, AFileDroppedOnTheWindowOpensAsTheMainStore) {
    const auto dropped = dir / "dropped.db";
    kto::testing::StoreBuilder(dropped).entry("Dropped").write();
    auto* target = dynamic_cast<tarnel::CStoreDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.push_back(dropped.string());
    // The drop is handed straight to the window's target, without a simulated drag. The title and
    // then the walk are waited for, because the tree is filled only when the walk has ended.
    EXPECT_TRUE(target->OnDropFiles(10, 10, files));
    ASSERT_TRUE(pumpUntil([&] { return frame->GetTitle().StartsWith("dropped.db"); }));
    waitForWalk();
    wxTreeItemIdValue cookie;
    const wxTreeItemId top =
        view->mainTree()->GetFirstChild(view->mainTree()->GetRootItem(), cookie);
    EXPECT_TRUE(view->mainTree()->GetItemText(top).StartsWith("Dropped"));
}

TEST_F(WindowStateTest, AltLeftGoesBackToTheEntryBeforeAGoToAndAltRightForwardAgain) {
    const auto store = dir / "places.db";
    kto::testing::StoreBuilder(store)
        .entry("Sales")
        .entry("Sales/EMEA")
        .entry("Servers")
        .entry("Servers/North")
        .write();
    ASSERT_TRUE(openStore(store.string(), false));
    auto* tree = view->mainTree();
    ASSERT_TRUE(view->GoToDn(u"Sales/EMEA")) << status();
    const wxTreeItemId emea = tree->GetSelection();
    ASSERT_TRUE(view->GoToDn(u"Servers/North")) << status();
    const wxTreeItemId north = tree->GetSelection();
    // Were both items the same, the Back and Forward checks below would pass without any move.
    ASSERT_NE(emea, north);
    focusPane();
    press(WXK_LEFT, wxMOD_ALT);
    EXPECT_EQ(tree->GetSelection(), emea);
    press(WXK_RIGHT, wxMOD_ALT);
    EXPECT_EQ(tree->GetSelection(), north);
    press(WXK_RIGHT, wxMOD_ALT); // nothing ahead: the menu's Forward is off, and nothing moves
    EXPECT_EQ(tree->GetSelection(), north);

    // A DN that names no entry says how far it got, and leaves the place as it was.
    EXPECT_FALSE(view->GoToDn(u"Servers/South/SRV01"));
    // “Servers” exists but has only “North” below it, so the message names the last entry found
    // and the first name missing; “SRV01” is never reached.
    EXPECT_EQ(status(), wxString::FromUTF8("“Servers” has no child “South”"));
    EXPECT_EQ(tree->GetSelection(), north);
}

TEST_F(WindowStateTest, TheKeypadsStarOpensEveryEntryBelowTheSelectedOne) {
    const auto store = dir / "deep.db";
    kto::testing::StoreBuilder(store).entry("A").entry("A/B").entry("A/B/C").entry("A/D").write();
    ASSERT_TRUE(openStore(store.string(), false));
    ASSERT_TRUE(view->GoToDn(u"A"));
    focusPane();
    auto* tree = view->mainTree();
    wxTreeItemIdValue cookie;
    const wxTreeItemId a = tree->GetFirstChild(tree->GetRootItem(), cookie);
    // Closed first, so that the expansion seen afterwards comes from the key and not from how the
    // store was opened.
    tree->Collapse(a);
    pump();
    ASSERT_FALSE(tree->IsExpanded(a));
    press(WXK_NUMPAD_MULTIPLY);
    EXPECT_TRUE(tree->IsExpanded(a));
    int openChildren = 0;
    for (wxTreeItemId child = tree->GetFirstChild(a, cookie); child.IsOk();
         child = tree->GetNextChild(a, cookie)) {
        if (tree->GetItemText(child).StartsWith("B[")) {
            EXPECT_TRUE(tree->IsExpanded(child));
            ++openChildren;
        }
    }
    // Proves that the loop met “B”; without the count, a missing child would skip the check
    // unnoticed. “D” has nothing below it and so cannot be expanded.
    EXPECT_EQ(openChildren, 1);
}

TEST_F(WindowStateTest, TheStopButtonFollowsTheStatusBarWhenTheWindowNarrows) {
    wxStatusBar* bar = frame->GetStatusBar();
    auto* stop = dynamic_cast<wxButton*>(bar->FindWindow(wxID_STOP));
    ASSERT_NE(stop, nullptr);
    // No walk runs here, so the button is shown by hand, and hidden again at the end.
    stop->Show();
    frame->SetClientSize(frame->FromDIP(wxSize(900, 600)));
    pump();
    frame->SetClientSize(frame->FromDIP(wxSize(500, 600)));
    // The bar is laid out again by a size event, hence the wait. The button must lie wholly inside
    // the field with its right edge at most 2 pixels short: for a field ending at 399, from 397 to
    // 399.
    ASSERT_TRUE(pumpUntil([&]() -> bool {
        wxRect field;
        bar->GetFieldRect(0, field);
        const wxRect button = stop->GetRect();
        return field.Contains(button) && button.GetRight() >= field.GetRight() - 2;
    }));
    stop->Hide();
}

} // namespace

namespace {

class FindAnchorTest : public WindowStateTest {};

TEST_F(FindAnchorTest, ShiftDownAfterAFindExtendsFromTheFoundRowAndAnEmptyCopySaysSo) {
    fillList(tarnel::kTabUids);
    auto* list = view->uidList();
    // Row 5 is clicked below, and the row after the found one must exist too.
    ASSERT_GT(list->GetItemCount(), 6);
    // A click on a row far from the one to be found.
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(5, row));
    wxUIActionSimulator input;
    input.MouseMove(list->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
    pump();
    input.MouseClick();
    pump();
    ASSERT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 5);

    const wxString wanted = list->GetItemText(1, 1);
    press('F', wxMOD_CONTROL);
    typeText(wanted.utf8_str());
    ASSERT_TRUE(pumpUntil([&] { return list->GetItemCount() >= 1; }));
    press(WXK_F3);
    press(WXK_ESCAPE);
    ASSERT_FALSE(view->findBarShown());
    // Looked up anew rather than taken to be 1, the row the text came from; the text is then
    // compared to show it is the right one.
    const long found = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    ASSERT_GE(found, 0);
    ASSERT_EQ(list->GetItemText(found, 1), wanted);
    press(WXK_DOWN, wxMOD_SHIFT);
    std::vector<long> selected;
    for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
         item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        selected.push_back(item);
    }
    // With the found row at 1 this is {1, 2}. Had the range still started from the clicked row 5,
    // it would have run from 2 to 5.
    EXPECT_EQ(selected, (std::vector<long>{found, found + 1}));

    // Nothing selected: the copy says so rather than leave the clipboard as it was.
    for (long item = 0; item < list->GetItemCount(); ++item) {
        // The mask limits the change to the selected bit, so each row keeps its other states, such
        // as the focus.
        list->SetItemState(item, 0, wxLIST_STATE_SELECTED);
    }
    focusPane();
    press('C', wxMOD_CONTROL);
    EXPECT_EQ(status(), "UIDs: nothing selected to copy");
}

} // namespace
