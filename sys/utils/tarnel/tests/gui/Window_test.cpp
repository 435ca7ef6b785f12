// The window as a person uses it: real key presses, tab changes, expansion, menus, close.
#include "WindowFixture.h"

#include "CTabView.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "TarnelApp.h"
#include "TestStore.h"
#include "WxListControl.h"
#include "WxTreeControl.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

using tarnel::CTabView;

namespace {

using tarnel::testing::app;
using tarnel::testing::pump;
using tarnel::testing::pumpUntil;
using tarnel::testing::WindowTest;

// Looks at the window as the fixture leaves it, before any key or command: the two trees are
// filled already, while the two lists hold no rows until someone asks for them.
TEST_F(WindowTest, StartUpFillsBothTreesAndShowsTheDirectory) {
    EXPECT_EQ(frame->GetTitle(), "main.db - Vexford Tarnel"); // the main store's file
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 4);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Ready");

    EXPECT_EQ(view->tabStrip()->GetSelection(), tarnel::kTabDirectory);
    EXPECT_EQ(view->currentTab(), tarnel::kTabDirectory);
    EXPECT_TRUE(view->mainTree()->IsShown());
    EXPECT_FALSE(view->cacheTree()->IsShown());
    EXPECT_FALSE(view->contextList()->IsShown());
    EXPECT_FALSE(view->uidList()->IsShown());
    EXPECT_GT(treeItems(view->mainTree()), 5u);
    EXPECT_GT(treeItems(view->cacheTree()), 3u);
    EXPECT_EQ(rows(view->contextList()), 0);
    EXPECT_EQ(rows(view->uidList()), 0);

    const char* tabs[] = {"Directory", "LHC", "ContextIds", "UIDs", "Compare", "Search"};
    const int images[] = {tarnel::kImageTree, tarnel::kImageTree, -1, -1, -1, -1};
    ASSERT_EQ(view->tabStrip()->GetPageCount(), 6u);
    for (int tab = 0; tab < 6; ++tab) {
        EXPECT_EQ(view->tabStrip()->GetPageText(tab), tabs[tab]);
        EXPECT_EQ(view->tabStrip()->GetPageImage(tab), images[tab]);
    }
    ASSERT_NE(view->imageList(), nullptr);
    EXPECT_EQ(view->imageList()->GetImageCount(), 9);
    EXPECT_EQ(view->imageList()->GetSize(), wxSize(16, 16));
    EXPECT_EQ(view->mainTree()->GetIndent(), 10u);

    wxListItem column;
    // GetColumn fills in just the fields named by the mask, so without the text flag GetText would
    // tell nothing about the column.
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    ASSERT_EQ(view->contextList()->GetColumnCount(), 2);
    ASSERT_TRUE(view->contextList()->GetColumn(0, column));
    EXPECT_EQ(column.GetText(), "ContextId");
    EXPECT_EQ(view->contextList()->GetColumnWidth(0), 100);
    ASSERT_TRUE(view->uidList()->GetColumn(1, column));
    EXPECT_EQ(column.GetText(), "Full DN Path");
    EXPECT_EQ(view->uidList()->GetColumnWidth(0), 200);
    // The DN column starts at 500 and takes the width the UID column leaves, less a scroll bar.
    EXPECT_GE(view->uidList()->GetColumnWidth(1), 500);
    EXPECT_LE(view->uidList()->GetColumnWidth(0) + view->uidList()->GetColumnWidth(1),
              view->uidList()->GetClientSize().x);
    // With a client area 1000 wide and the UID column at 200, the two bounds let the DN column be
    // 760 to 800 wide.
    EXPECT_GE(view->uidList()->GetColumnWidth(0) + view->uidList()->GetColumnWidth(1),
              view->uidList()->GetClientSize().x - 40);
}

TEST_F(WindowTest, AListStaysEmptyUntilF5AndRefreshTouchesTheTabInFrontOnly) {
    const unsigned mainNodes = treeItems(view->mainTree());
    const unsigned cacheNodes = treeItems(view->cacheTree());
    selectTab(tarnel::kTabContextIds);
    EXPECT_TRUE(view->contextList()->IsShown());
    EXPECT_FALSE(view->mainTree()->IsShown());
    EXPECT_EQ(rows(view->contextList()), 0);
    // The empty list says in itself how to fill it, until it has been read.
    EXPECT_EQ(view->contextList()->emptyText(), "Press F5 to list the context nodes");
    EXPECT_EQ(view->uidList()->emptyText(), "Press F5 to list the unique identifiers");

    pressF5();
    // The rows may arrive after the key press returns, so events are pumped until some are there.
    // It is an ASSERT because the cells of row 0 are read below.
    ASSERT_TRUE(pumpUntil([&] { return rows(view->contextList()) > 0; }));
    EXPECT_EQ(rows(view->contextList()), 7);
    EXPECT_EQ(view->contextList()->emptyText(), "");
    EXPECT_EQ(view->uidList()->emptyText(), "Press F5 to list the unique identifiers");
    EXPECT_EQ(view->contextList()->GetItemText(0, 0), "00000001");
    EXPECT_EQ(view->contextList()->GetItemText(0, 1), "Contexts");
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("ContextIds: 7 rows added in "));
    EXPECT_EQ(rows(view->uidList()), 0);
    EXPECT_EQ(treeItems(view->mainTree()), mainNodes);
    EXPECT_EQ(treeItems(view->cacheTree()), cacheNodes);

    // The menu's Refresh does the same, on the tab in front.
    selectTab(tarnel::kTabUids);
    EXPECT_EQ(rows(view->uidList()), 0);
    menuCommand(tarnel::res::kCommandRefresh);
    EXPECT_GT(rows(view->uidList()), 0);
    EXPECT_EQ(rows(view->contextList()), 7);
    selectTab(tarnel::kTabContextIds); // switching back does not refresh
    EXPECT_EQ(rows(view->contextList()), 7);
}

// The selected node and the expanded one differ on purpose: the fill must take its node from the
// expansion, not from the selection, or the children would land under Contexts.
TEST_F(WindowTest, ExpandingAnUnselectedNodeFillsThatNode) {
    tarnel::CTreeCtrl* tree = view->mainTree();
    wxTreeItemIdValue cookie;
    wxTreeItemId contexts;
    wxTreeItemId neighborhoods;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie)) {
        if (tree->GetItemText(item).StartsWith("Contexts[")) {
            contexts = item;
        } else if (tree->GetItemText(item).StartsWith("ServerNeighborhoods[")) {
            neighborhoods = item;
        }
    }
    ASSERT_TRUE(contexts.IsOk() && neighborhoods.IsOk());
    tree->SelectItem(contexts);
    const std::size_t contextChildren = tree->GetChildrenCount(contexts, false);
    tree->Expand(neighborhoods);
    pump();
    waitForWalk(); // the level is read on a thread, and the node opens once it is there
    EXPECT_EQ(tree->GetChildrenCount(contexts, false), contextChildren);
    std::vector<wxString> labels;
    for (wxTreeItemId item = tree->GetFirstChild(neighborhoods, cookie); item.IsOk();
         item = tree->GetNextChild(neighborhoods, cookie)) {
        labels.push_back(tree->GetItemText(item));
    }
    // The attribute, with its leading space, comes before the entries, and those stand by name:
    // the last brackets read 10, 22, 20, so that number does not set the order.
    const std::vector<wxString> expected = {" Description", "North[CLASS-Neighborhood][10]",
                                            "Retired[CLASS-Container][22]",
                                            "South[CLASS-Neighborhood][20]"};
    EXPECT_EQ(labels, expected);
}

TEST_F(WindowTest, TheAboutBoxClosesWithOkAndChangesNothing) {
    const unsigned mainNodes = treeItems(view->mainTree());
    // An ASSERT inside the lambda leaves the lambda only, not the test. The flag lets the body see
    // that the box was really found.
    bool sawBox = false;
    // Queued before the command, because menuCommand does not return while the modal box is open:
    // the box's own event loop runs this. The locals captured by reference are still alive then,
    // as the test is waiting inside that call.
    wxTheApp->CallAfter([&] {
        auto* box = wxWindow::FindWindowById(tarnel::res::kAboutBox);
        ASSERT_NE(box, nullptr);
        sawBox = true;
        EXPECT_EQ(box->GetLabel(), "About Tarnel");
        // A dialog: it cannot be minimised or maximised; it says where both stores are.
        EXPECT_TRUE(box->IsTopLevel());
        EXPECT_FALSE(box->HasFlag(wxMINIMIZE_BOX));
        EXPECT_FALSE(box->HasFlag(wxMAXIMIZE_BOX));
        wxString texts;
        for (const wxWindow* child : box->GetChildren()) {
            texts << child->GetLabel() << '\n';
        }
        EXPECT_TRUE(texts.Contains("Version ")) << texts;
        EXPECT_TRUE(texts.Contains("Main store: sqlite:")) << texts;
        EXPECT_TRUE(texts.Contains("main.db")) << texts;
        EXPECT_TRUE(texts.Contains("Local host cache: sqlite:")) << texts;
        EXPECT_TRUE(texts.Contains("lhc.db")) << texts;
        auto* ok = wxDynamicCast(box->FindWindow(wxID_OK), wxButton);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->GetLabel(), "OK");
        // The click is made by hand and given to the button's handler. A command event travels up
        // to the parent dialog, which ends its modal loop on wxID_OK; until then menuCommand does
        // not return.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(click);
    });
    menuCommand(tarnel::res::kCommandAbout); // modal: returns when the box is closed
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(wxWindow::FindWindowById(tarnel::res::kAboutBox), nullptr);
    EXPECT_EQ(treeItems(view->mainTree()), mainNodes);
    EXPECT_EQ(view->currentTab(), tarnel::kTabDirectory);
}

TEST_F(WindowTest, ResizingLaysThePanesUnderTheStripHeader) {
    frame->SetSize(700, 500);
    pump();
    const wxSize form = view->form()->GetClientSize();
    EXPECT_EQ(view->tabStrip()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(view->tabStrip()->GetSize(), form);
    // The strip's size around an empty page is the strip's own decoration, so its height is where
    // the panes begin.
    const int header = view->tabStrip()->CalcSizeFromPage(wxSize(0, 0)).y;
    // Hidden panes are measured too, so a tab change can show a pane that is already in place.
    // With a form of 700 by 440 and a header of 30, each must be 700 by 410.
    for (int tab = 0; tab < 4; ++tab) {
        EXPECT_EQ(view->pane(tab)->GetPosition(), wxPoint(0, header)) << tab;
        EXPECT_EQ(view->pane(tab)->GetSize(), wxSize(form.x, form.y - header)) << tab;
    }
}

TEST_F(WindowTest, WithoutItsStoresTheWindowStillOpensWithEmptyPanes) {
    // The fixture's window goes first. Close leaves the deletion of the frame to idle time, so
    // ProcessIdle has to run before a new window is made, or the view found below could be the old
    // one.
    frame->Close(true);
    wxTheApp->ProcessIdle();
    // Copied into a string, since the next setenv may overwrite the storage getenv points to. The
    // variable has to be set at this point: a string cannot be built from null.
    const std::string previous = ::getenv("KTO_DATASOURCES");
    ::setenv("KTO_DATASOURCES", "/nonexistent/datasources.ini", 1);
    frame = app().CreateMainWindow();
    ::setenv("KTO_DATASOURCES", previous.c_str(), 1);
    ASSERT_NE(frame, nullptr);
    view = wxDynamicCast(app().docManager()->GetAnyUsableView(), CTabView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(treeItems(view->mainTree()), 0u);
    EXPECT_EQ(treeItems(view->cacheTree()), 0u);
    ::setenv("KTO_DATASOURCES", "/nonexistent/datasources.ini", 1);
    pressF5();
    // The message is awaited with the variable still pointed away, and the outcome is checked
    // after the variable is back, so the setting is restored whichever way the wait ends.
    const bool said = pumpUntil([&] {
        return frame->GetStatusBar()->GetStatusText(0).StartsWith(
            "Directory: the data source could not be opened (");
    });
    ::setenv("KTO_DATASOURCES", previous.c_str(), 1);
    EXPECT_TRUE(said);
    // Back with its stores, F5 fills the tree.
    pressF5();
    EXPECT_TRUE(pumpUntil([&] { return treeItems(view->mainTree()) > 0; }));
}

TEST_F(WindowTest, TheFlaggedAttributeImageIsPlainlyNotThePlainOneAndTheWindowStaysUsable) {
    const wxImage plain = view->imageList()->GetBitmap(tarnel::kImageAttribute).ConvertToImage();
    const wxImage flagged =
        view->imageList()->GetBitmap(tarnel::kImageFlaggedAttribute).ConvertToImage();
    int differing = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool a = plain.HasAlpha() ? plain.GetAlpha(x, y) > 0 : !plain.IsTransparent(x, y);
            const bool b =
                flagged.HasAlpha() ? flagged.GetAlpha(x, y) > 0 : !flagged.IsTransparent(x, y);
            // Adds 1 for a pixel drawn in one image only, or drawn in both with another red or
            // green; blue is not compared. Pixels transparent in both count 0 whatever colour lies
            // beneath.
            differing += a != b || (a && (plain.GetRed(x, y) != flagged.GetRed(x, y) ||
                                          plain.GetGreen(x, y) != flagged.GetGreen(x, y)));
        }
    }
    EXPECT_GE(differing, 30); // a badge, not a few pixels

    // Asked to shrink to nothing, the frame keeps the strip and a few lines of the pane.
    frame->SetSize(100, 80);
    pump();
    EXPECT_GE(view->mainTree()->GetClientSize().y, 4 * view->mainTree()->GetCharHeight());
    EXPECT_GE(view->tabStrip()->GetClientSize().x, 380);
}

TEST_F(WindowTest, TheWindowCarriesTheDesktopIconAtEverySizeDrawn) {
    const wxIconBundle icons = frame->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 6u);
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        // FALLBACK_NONE gives the icon of exactly this size or none. With a fallback the bundle
        // could hand back another size in place of a missing one.
        const wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk()) << size;
        EXPECT_EQ(icon.GetWidth(), size);
    }
}

TEST_F(WindowTest, StoreFilesOnTheCommandLineAreTheOnesTheWindowReads) {
    frame->Close(true);
    wxTheApp->ProcessIdle();
    kto::testing::TempDir dir;
    kto::testing::StoreBuilder(dir / "named-main.db").entry("NamedMain").write();
    kto::testing::StoreBuilder(dir / "named-cache.db").entry("NamedCache").write();
    // Named strings, because the argument array keeps only their c_str pointers; those of
    // temporaries would dangle before the call.
    const std::string mainStore = (dir / "named-main.db").string();
    const std::string cacheStore = (dir / "named-cache.db").string();
    const char* arguments[] = {"tarnel", mainStore.c_str(), cacheStore.c_str()};
    std::ostringstream out;
    ASSERT_TRUE(tarnel::HandleCommandLine(3, arguments, out, out).openWindow) << out.str();
    frame = app().CreateMainWindow();
    ASSERT_NE(frame, nullptr);
    view = wxDynamicCast(app().docManager()->GetAnyUsableView(), CTabView);
    ASSERT_NE(view, nullptr);
    const auto topLabel = [](tarnel::CTreeCtrl* tree) {
        wxTreeItemIdValue cookie;
        const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
        return first.IsOk() ? tree->GetItemText(first) : wxString();
    };
    EXPECT_EQ(topLabel(view->mainTree()), "NamedMain[CLASS-Test][0]");
    EXPECT_EQ(topLabel(view->cacheTree()), "NamedCache[CLASS-Test][0]");
    // The ones set for this run are given back, so the other tests read the demo stores.
    frame->Close(true);
    wxTheApp->ProcessIdle();
    frame = nullptr;
    // The location is held for the whole process and for each data source on its own, so it takes
    // two calls: the null name for the main store and the cache's name for the other.
    KTO_SetDataSourceLocation(nullptr, nullptr);
    KTO_SetDataSourceLocation(u"LHCDataSource", nullptr);
}

TEST_F(WindowTest, ATabClickReachesTheViewOnce) {
    // Handled twice, a switch would hide the new pane again and show it a second time.
    std::vector<bool> shows;
    view->contextList()->Bind(wxEVT_SHOW, [&](wxShowEvent& event) {
        shows.push_back(event.IsShown());
        event.Skip();
    });
    selectTab(tarnel::kTabContextIds);
    // One entry is expected; a switch handled twice would leave true, false, true.
    EXPECT_EQ(shows, std::vector<bool>{true});
    EXPECT_EQ(view->currentTab(), tarnel::kTabContextIds);
}

// A log that fails on the trace line, as a fill may fail anywhere (out of memory, say).
class FailingTrace : public wxLog {
protected:
    // Records of other levels are dropped without output, as nothing passes them on.
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
        if (level == wxLOG_Debug) {
            throw std::runtime_error("no room for the trace");
        }
    }
};

TEST_F(WindowTest, AFillThatThrowsLeavesItsPanePaintable) {
    selectTab(tarnel::kTabContextIds);
    FailingTrace failing;
    // SetActiveTarget hands back the former log without deleting it. It is kept because failing
    // lives on the stack and must not stay the target past this test.
    wxLog* const previous = wxLog::SetActiveTarget(&failing);
    // A short walk goes in at once, a long one when it ends: the throw comes from either.
    EXPECT_THROW(
        {
            view->RefreshCurrentTab();
            view->FinishWalk();
        },
        std::runtime_error);
    // EXPECT_THROW goes on after a failure, so this line is reached and the next fill logs as
    // usual.
    wxLog::SetActiveTarget(previous);
    // A list frozen for a fill and not thawed would stop painting, and a walk still marked as
    // running would stand in the way of the next one. The retry must then give seven rows, with
    // none left over from the failed fill.
    EXPECT_FALSE(view->contextList()->IsFrozen());
    EXPECT_FALSE(view->walkRunning());
    view->RefreshCurrentTab();
    view->FinishWalk();
    EXPECT_EQ(rows(view->contextList()), 7);
}

TEST_F(WindowTest, AFrameDestroyedBeforeItsViewLeavesTheViewNothingToTouch) {
    // Not the close path: the frame and its form go first, the document and view after.
    frame->Destroy();
    frame = nullptr;
    wxTheApp->ProcessIdle();
    // The view is still alive and has to have dropped its pointers to the deleted controls. The
    // two calls below then meet null controls and must return quietly.
    EXPECT_EQ(view->form(), nullptr);
    EXPECT_EQ(view->mainTree(), nullptr);
    view->RefreshCurrentTab();
    view->ClearAll();
    app().docManager()->CloseDocuments(true); // deletes the view
    EXPECT_EQ(app().docManager()->GetAnyUsableView(), nullptr);
}

TEST(WindowBeforeControls, AResizeBeforeTheControlsExistMovesNothing) {
    // A plain TEST without the fixture: the view is made on the stack and gets no frame, so its
    // control pointers are null, and layout, refresh and clearing each have to cope with that.
    CTabView view;
    view.LayoutPanes(640, 480);
    EXPECT_EQ(view.tabStrip(), nullptr);
    EXPECT_EQ(view.mainTree(), nullptr);
    view.RefreshCurrentTab();
    view.ClearAll();
}

// Joins the window fixture to an int parameter, the tab that is in front when the window is
// closed.
class CloseTest : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(CloseTest, ClosingEmptiesAllFourPanesFirst) {
    selectTab(tarnel::kTabContextIds);
    menuCommand(tarnel::res::kCommandRefresh);
    selectTab(tarnel::kTabUids);
    menuCommand(tarnel::res::kCommandRefresh);
    ASSERT_GT(rows(view->contextList()), 0);
    ASSERT_GT(rows(view->uidList()), 0);
    selectTab(GetParam());

    // What each pane still holds when it is destroyed.
    std::vector<long> leftAtDestroy;
    for (tarnel::CTreeCtrl* tree : {view->mainTree(), view->cacheTree()}) {
        // The loop variable is captured by value, since it changes with each round; the vector is
        // captured by reference and has to outlive the windows, which are destroyed before the
        // test ends.
        tree->Bind(wxEVT_DESTROY, [&, tree](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == tree) {
                leftAtDestroy.push_back(static_cast<long>(tree->GetCount()));
            }
            event.Skip();
        });
    }
    for (tarnel::CListCtrl* list : {view->contextList(), view->uidList()}) {
        list->Bind(wxEVT_DESTROY, [&, list](wxWindowDestroyEvent& event) {
            // Destroy events travel up from child windows, such as the rows' area, so the source
            // is compared; otherwise one list could be recorded more than once.
            if (event.GetEventObject() == list) {
                leftAtDestroy.push_back(list->GetItemCount());
            }
            event.Skip();
        });
    }
    frame->Close(true);
    frame = nullptr;
    wxTheApp->ProcessIdle();
    pump();
    // Four entries show that every pane's handler ran, and the zeros that each pane was emptied
    // before its window went. Three zeros would fail as well.
    EXPECT_EQ(leftAtDestroy, (std::vector<long>{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(AnyTabInFront, CloseTest, ::testing::Values(0, 1, 2, 3));

} // namespace

namespace {

// Under the leak checker, what a hundred refreshes of each tab leave behind is reported at exit.
TEST_F(WindowTest, AHundredRefreshesOfEachTabKeepNothing) {
    for (int tab = tarnel::kTabDirectory; tab <= tarnel::kTabUids; ++tab) {
        selectTab(tab);
        for (int round = 0; round < 100; ++round) {
            view->RefreshCurrentTab();
            view->FinishWalk(); // a list's walk ends before the next one may start
        }
        // pane gives a base window, so comparing it with the two tree pointers decides which cast
        // and which count apply.
        EXPECT_GT(
            view->pane(tab) == view->mainTree() || view->pane(tab) == view->cacheTree()
                ? static_cast<long>(treeItems(static_cast<tarnel::CTreeCtrl*>(view->pane(tab))))
                : rows(static_cast<tarnel::CListCtrl*>(view->pane(tab))),
            0)
            << tab;
    }
}

} // namespace
