// Walks long enough to be seen running: a generated store of a few hundred thousand entries as
// the main store, made once in the build folder and kept for later runs.
#include "EntryLookup.h"
#include "Generator.h"
#include "KtoDirect.h"
#include "ResourceIds.h"
#include "TestStore.h"
#include "WalkJob.h"
#include "WindowFixture.h"

#include <wx/button.h>
#include <wx/statusbr.h>

#include <filesystem>
#include <string>

namespace {

using namespace tarnel::testing;

const std::filesystem::path& largeStore() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path target =
            std::filesystem::path(TARNEL_TEST_STORE_DIR) / "walk-300000.db";
        if (!std::filesystem::exists(target)) {
            std::filesystem::path partial = target;
            partial += ".partial";
            ktostore::GenerateOptions options;
            options.entries = 300'000;
            options.overwrite = true;
            ktostore::generateStore(partial, options);
            std::filesystem::rename(partial, target); // whole, or not there
        }
        return target;
    }();
    return path;
}

class WalkWindowTest : public StoreWindowTest {
protected:
    void SetUp() override {
        StoreWindowTest::SetUp();
        ASSERT_TRUE(openStore(largeStore().string(), false));
    }

    // F5 on the UIDs tab, until the walk shows its progress.
    void startUidWalk() {
        selectTab(tarnel::kTabUids);
        pressF5();
        ASSERT_TRUE(pumpUntil([&] { return status().Contains("entries read"); })) << status();
        ASSERT_TRUE(view->walkRunning());
    }

    void click(wxWindow* window, wxPoint at) {
        wxUIActionSimulator input;
        input.MouseMove(window->ClientToScreen(at));
        pump();
        input.MouseClick();
        pump();
    }
};

TEST_F(WalkWindowTest, EscDuringAWalkEndsItAndLeavesTheListEmpty) {
    startUidWalk();
    EXPECT_EQ(rows(view->uidList()), 0); // nothing shows of a walk until it is whole
    press(WXK_ESCAPE);
    // The whole walk takes many seconds; the wait is far shorter.
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }));
    EXPECT_EQ(rows(view->uidList()), 0);
    EXPECT_TRUE(status().StartsWith("UIDs: cancelled")) << status();
    // The list can be read again.
    pressF5();
    EXPECT_TRUE(pumpUntil([&] { return view->walkRunning(); }));
}

// Opening a cache store while a list's walk reads stops the walk and then opens the store
// whole: the LHC tree shows the new cache, not the old one.
TEST_F(WalkWindowTest, OpeningACacheDuringAWalkStopsTheWalkAndOpensIt) {
    kto::testing::TempDir dir;
    const auto cache = dir / "newcache.db";
    kto::testing::StoreBuilder(cache).entry("NewCache", "CLASS-Test").write();
    startUidWalk();
    ASSERT_TRUE(openStore(cache.string(), true));
    EXPECT_FALSE(view->walkRunning());
    EXPECT_EQ(rows(view->uidList()), 0);
    EXPECT_TRUE(view->StatusOf(tarnel::kTabUids).StartsWith("UIDs: cancelled"))
        << view->StatusOf(tarnel::kTabUids);
    EXPECT_EQ(view->currentTab(), tarnel::kTabLhc);
    tarnel::CTreeCtrl& tree = *view->cacheTree();
    wxTreeItemIdValue cookie;
    EXPECT_TRUE(
        tree.GetItemText(tree.GetFirstChild(tree.GetRootItem(), cookie)).StartsWith("NewCache["))
        << tree.GetItemText(tree.GetFirstChild(tree.GetRootItem(), cookie));
}

TEST_F(WalkWindowTest, ATabClickDuringAWalkSwitchesAtOnceAndTheStatusFollowsTheTab) {
    const wxString directoryStatus = view->StatusOf(tarnel::kTabDirectory);
    ASSERT_TRUE(directoryStatus.StartsWith("Directory: ")) << directoryStatus;
    startUidWalk();

    // A real click on the first tab, while the walk reads.
    wxNotebook* strip = view->tabStrip();
    click(strip, wxPoint(strip->FromDIP(20), strip->CalcSizeFromPage(wxSize(0, 0)).y / 2));
    ASSERT_TRUE(pumpUntil([&] { return view->currentTab() == tarnel::kTabDirectory; }));
    EXPECT_TRUE(view->walkRunning());
    EXPECT_TRUE(view->mainTree()->IsShown());
    EXPECT_FALSE(view->uidList()->IsShown());
    EXPECT_EQ(status(), directoryStatus);
    EXPECT_TRUE(view->mainTree()->HasFocus());

    // Back on its tab, the walk's progress shows again; Ctrl+PgUp from the pane goes there.
    selectTab(tarnel::kTabContextIds);
    EXPECT_TRUE(status().StartsWith("ContextIds: press F5")) << status();
    press(WXK_PAGEDOWN, wxMOD_CONTROL);
    ASSERT_EQ(view->currentTab(), tarnel::kTabUids);
    EXPECT_TRUE(view->uidList()->HasFocus());
    EXPECT_TRUE(pumpUntil([&] { return status().Contains("entries read"); })) << status();

    // The Stop button ends it as Esc does.
    auto* stop = wxDynamicCast(frame->GetStatusBar()->FindWindow(wxID_STOP), wxButton);
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->IsShown());
    click(stop, wxPoint(stop->GetClientSize().x / 2, stop->GetClientSize().y / 2));
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }));
    EXPECT_FALSE(stop->IsShown());
    EXPECT_TRUE(status().StartsWith("UIDs: cancelled")) << status();
    EXPECT_EQ(rows(view->uidList()), 0);
    EXPECT_EQ(view->StatusOf(tarnel::kTabDirectory), directoryStatus);
}

// The main store's file, as the window reads it.
std::filesystem::path mainStoreFile() {
    KTO_DataSourceState state;
    KTO_GetDataSourceState(nullptr, state);
    std::string location = state.location;
    return location.substr(location.find(':') + 1);
}

TEST_F(WindowTest, F5OnATreeKeepsTheOpenEntriesAndTheSelectionAndMarksWhatIsNew) {
    constexpr char16_t kDeep[] = u"Contexts/Sales/EMEA"; // at depth 3
    ASSERT_TRUE(view->GoToDn(kDeep));
    tarnel::WxTreeControl& tree = *view->treeControl(tarnel::kTabDirectory);
    tarnel::CTreeCtrl* control = view->mainTree();
    const auto selectedDn = [&] { return tarnel::EntryDnOf(tree, tree.selection()); };
    control->Expand(control->GetSelection());
    pump();
    waitForWalk(); // the level is read on a thread, and the node opens once it is there
    ASSERT_EQ(selectedDn(), kDeep);
    ASSERT_TRUE(control->IsExpanded(control->GetSelection()));
    const unsigned nodes = control->GetCount();

    focusPane();
    pressF5();
    ASSERT_TRUE(pumpUntil([&] {
        return frame->GetStatusBar()->GetStatusText(0).Contains("0 new, 0 gone");
    })) << frame->GetStatusBar()->GetStatusText(0);
    EXPECT_EQ(selectedDn(), kDeep);
    EXPECT_TRUE(control->IsExpanded(control->GetSelection()));
    EXPECT_TRUE(control->IsVisible(control->GetSelection()));
    EXPECT_EQ(control->GetCount(), nodes);

    // An entry added below the open one is shown, bold, and counted; removed, it is counted gone.
    kto::testing::runSql(mainStoreFile(),
                         "INSERT INTO entries(parent, name, class, tag, key) SELECT id, 'Zurich', "
                         "'CLASS-ContextNode', 67, 0 FROM entries WHERE name = 'EMEA'");
    pressF5();
    ASSERT_TRUE(pumpUntil([&] {
        return frame->GetStatusBar()->GetStatusText(0).Contains("1 new, 0 gone");
    })) << frame->GetStatusBar()->GetStatusText(0);
    EXPECT_EQ(selectedDn(), kDeep);
    wxTreeItemIdValue cookie;
    wxTreeItemId added;
    for (wxTreeItemId child = control->GetFirstChild(control->GetSelection(), cookie); child.IsOk();
         child = control->GetNextChild(control->GetSelection(), cookie)) {
        if (control->GetItemText(child).StartsWith("Zurich[")) {
            added = child;
        } else {
            EXPECT_FALSE(control->IsBold(child)) << control->GetItemText(child);
        }
    }
    ASSERT_TRUE(added.IsOk());
    EXPECT_TRUE(control->IsBold(added));

    kto::testing::runSql(mainStoreFile(), "DELETE FROM entries WHERE name = 'Zurich'");
    pressF5();
    EXPECT_TRUE(pumpUntil([&] {
        return frame->GetStatusBar()->GetStatusText(0).Contains("0 new, 1 gone");
    })) << frame->GetStatusBar()->GetStatusText(0);
    EXPECT_EQ(selectedDn(), kDeep);
}

TEST_F(WindowTest, F5OnAListKeepsTheSelectedRowsAndMarksTheNewOnes) {
    const auto status = [&] { return frame->GetStatusBar()->GetStatusText(0); };
    selectTab(tarnel::kTabContextIds);
    pressF5();
    ASSERT_TRUE(pumpUntil([&] { return status().Contains("rows added"); })) << status();
    tarnel::WxListControl& list = *view->listControl(tarnel::kTabContextIds);
    ASSERT_EQ(list.rowCount(), 7);
    const auto rowOf = [&](std::u16string_view dn) {
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.columnText(row, 1) == dn) {
                return row;
            }
        }
        return -1;
    };
    list.selectRows({rowOf(u"Contexts/Sales/EMEA")});
    pump();

    kto::testing::runSql(mainStoreFile(),
                         "INSERT INTO entries(parent, name, class, tag, key) SELECT id, 'Zurich', "
                         "'CLASS-ContextNode', 67, 0 FROM entries WHERE name = 'EMEA'");
    focusPane();
    pressF5();
    ASSERT_TRUE(pumpUntil([&] { return status().Contains("1 new, 0 gone"); })) << status();
    ASSERT_EQ(list.rowCount(), 8);
    const std::vector<int> selected = list.selectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(list.columnText(selected.front(), 1), u"Contexts/Sales/EMEA");
    EXPECT_TRUE(list.isMarked(rowOf(u"Contexts/Sales/EMEA/Zurich")));
    EXPECT_FALSE(list.isMarked(rowOf(u"Contexts/Sales/EMEA")));

    // Until the next refresh, which has nothing new to mark.
    pressF5();
    ASSERT_TRUE(pumpUntil([&] { return status().Contains("0 new, 0 gone"); })) << status();
    EXPECT_FALSE(list.isMarked(rowOf(u"Contexts/Sales/EMEA/Zurich")));
    EXPECT_EQ(list.selectedRows().size(), 1u);
}

TEST_F(WindowTest, APaneThatASearchCutShortStaysQuietAndTheStatusSaysItIsIncomplete) {
    // "Contexts/Sales" renamed to "": the level below it cannot be searched.
    kto::testing::runSql(mainStoreFile(), "UPDATE entries SET name = '' WHERE name = 'Sales'");
    const auto status = [&] { return frame->GetStatusBar()->GetStatusText(0); };
    selectTab(tarnel::kTabContextIds);
    pressF5();
    ASSERT_TRUE(pumpUntil([&] { return status().Contains("rows added"); })) << status();
    EXPECT_TRUE(status().Contains("; incomplete: ")) << status();
    EXPECT_GT(rows(view->contextList()), 0); // what was read stays, with no message box
    EXPECT_EQ(wxWindow::FindFocus() ? wxGetTopLevelParent(wxWindow::FindFocus()) : nullptr, frame);

    selectTab(tarnel::kTabDirectory);
    EXPECT_FALSE(status().Contains("incomplete")) << status();
}

// A store of `width` server entries with an attribute each: at the root, or below one entry
// "Wide". Made once in the build folder and kept for later runs.
std::filesystem::path wideStore(std::int64_t width, bool belowOneEntry) {
    const std::filesystem::path target =
        std::filesystem::path(TARNEL_TEST_STORE_DIR) /
        ("wide-" + std::to_string(width) + (belowOneEntry ? "-below.db" : "-root.db"));
    if (!std::filesystem::exists(target)) {
        std::filesystem::path partial = target;
        partial += ".partial";
        kto::StoreWriter writer(partial, true);
        const std::int64_t parent = belowOneEntry ? writer.addEntry(kto::StoreWriter::kRoot, "Wide",
                                                                    "CLASS-Container", 0, 0)
                                                  : kto::StoreWriter::kRoot;
        for (std::int64_t i = 0; i < width; ++i) {
            const auto id = writer.addEntry(parent, "SRV" + std::to_string(i), "CLASS-Server", 1,
                                            static_cast<std::uint64_t>(i));
            writer.addAttribute(id, "KTOSrvBrowserName", 7, 0, {kto::utf16Value("server")});
        }
        writer.commit();
        std::filesystem::rename(partial, target); // whole, or not there
    }
    return target;
}

// A tree's walk may take long under the sanitizers; the window answers all the while.
constexpr std::chrono::seconds kLongWalk{120};

using WideTreeTest = StoreWindowTest;

constexpr std::int64_t kWide = 40'000;

TEST_F(WideTreeTest, EscDuringATreeRefreshLeavesItEmptyAndSaysCancelled) {
    const std::filesystem::path store = wideStore(kWide, false);
    view->OpenStore(store.string(), false); // the refresh runs on
    ASSERT_TRUE(view->walkRunning());
    EXPECT_TRUE(pumpUntil([&] { return status().Contains("entries read"); })) << status();
    EXPECT_EQ(view->mainTree()->GetCount(), 0u); // nothing shows of a walk until it is whole
    press(WXK_ESCAPE);
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }));
    EXPECT_EQ(view->mainTree()->GetCount(), 0u);
    EXPECT_TRUE(status().StartsWith("Directory: cancelled after ")) << status();

    pressF5();
    ASSERT_TRUE(pumpUntil([&] { return view->walkRunning(); }));
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }, kLongWalk));
    const wxString done = status();
    EXPECT_TRUE(done.StartsWith("Directory: 40000 entries added")) << done;
    wxTreeItemIdValue cookie;
    const wxTreeItemId first =
        view->mainTree()->GetFirstChild(view->mainTree()->GetRootItem(), cookie);
    EXPECT_TRUE(view->mainTree()->GetItemText(first).StartsWith("SRV0["))
        << view->mainTree()->GetItemText(first);
    EXPECT_EQ(view->mainTree()->GetChildrenCount(view->mainTree()->GetRootItem(), false),
              static_cast<std::size_t>(kWide));
}

TEST_F(WideTreeTest, EscDuringAnExpansionLeavesTheNodeAsItWasAndItOpensLater) {
    ASSERT_TRUE(view->OpenStore(wideStore(kWide, true).string(), false));
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }, kLongWalk));
    tarnel::CTreeCtrl& tree = *view->mainTree();
    wxTreeItemIdValue cookie;
    const wxTreeItemId wide = tree.GetFirstChild(tree.GetRootItem(), cookie);
    ASSERT_TRUE(tree.GetItemText(wide).StartsWith("Wide[")) << tree.GetItemText(wide);
    const std::size_t before = tree.GetChildrenCount(wide, false); // its placeholder

    tree.SetFocus();
    tree.Expand(wide); // as a click on its button does
    ASSERT_TRUE(view->walkRunning());
    EXPECT_FALSE(tree.IsExpanded(wide));
    EXPECT_TRUE(pumpUntil([&] { return status().Contains("entries read"); })) << status();
    press(WXK_ESCAPE);
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }));
    EXPECT_TRUE(status().Contains("cancelled")) << status();
    EXPECT_FALSE(tree.IsExpanded(wide));
    EXPECT_EQ(tree.GetChildrenCount(wide, false), before);
    const tarnel::NodeRecord* record =
        view->treeControl(tarnel::kTabDirectory)->itemData(tarnel::WxTreeControl::toItem(wide));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, tarnel::NodeState::EntryUnfilled);

    tree.Expand(wide);
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }, kLongWalk));
    EXPECT_TRUE(tree.IsExpanded(wide));
    EXPECT_EQ(tree.GetChildrenCount(wide, false), static_cast<std::size_t>(kWide));
    EXPECT_TRUE(status().StartsWith("Directory: 40000 entries below Wide read in ")) << status();
}

// One container with one entry of 200,000 attributes below it, made once in the build folder
// and kept. Counting them looked each name up among all those before it, minutes of work
// during which the walk never looked at its stop flag.
std::filesystem::path hugeEntryStore() {
    const std::filesystem::path target =
        std::filesystem::path(TARNEL_TEST_STORE_DIR) / "huge-entry-200000.db";
    if (!std::filesystem::exists(target)) {
        std::filesystem::path partial = target;
        partial += ".partial";
        kto::StoreWriter writer(partial, true);
        const std::int64_t top =
            writer.addEntry(kto::StoreWriter::kRoot, "Top", "CLASS-Container", 0, 0);
        const std::int64_t huge = writer.addEntry(top, "Huge", "CLASS-Container", 1, 0);
        for (int i = 0; i < 200'000; ++i) {
            writer.addAttribute(huge, "A" + std::to_string(1'000'000 + i), 7, 0,
                                {kto::utf16Value("v")});
        }
        writer.commit();
        std::filesystem::rename(partial, target); // whole, or not there
    }
    return target;
}

class HugeEntryTest : public StoreWindowTest {
protected:
    // Ctrl+I in the tree: the statistics of what lies below its selection, until they read.
    void startStatistics() {
        ASSERT_TRUE(view->OpenStore(hugeEntryStore().string(), false));
        ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }, kLongWalk));
        focusPane();
        press('I', wxMOD_CONTROL);
        ASSERT_TRUE(view->walkRunning()) << status();
        ASSERT_TRUE(pumpUntil([&] { return status().Contains("reading"); })) << status();
        ASSERT_TRUE(status().StartsWith("Statistics")) << status();
    }
};

TEST_F(HugeEntryTest, EscDuringTheStatisticsOfOneHugeEntryStopsThemWithinIt) {
    startStatistics();
    press(WXK_ESCAPE);
    // Seen within the entry, so the walk ends: never "stopping" for good.
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }, kLongWalk)) << status();
    EXPECT_TRUE(status().StartsWith("Statistics of ") && status().Contains(": cancelled after "))
        << status();
}

TEST_F(HugeEntryTest, ClosingTheWindowDuringTheStatisticsLetsItGoAtOnceAndStopsThem) {
    startStatistics();
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        destroyed = destroyed || event.GetEventObject() == frame;
        event.Skip();
    });
    // The close never waits on the walk: the frame goes, and the walk, told to stop, ends on
    // its own.
    frame->Close(true);
    ASSERT_TRUE(pumpUntil([&] {
        wxTheApp->ProcessIdle();
        return destroyed;
    }));
    frame = nullptr;
    view = nullptr;
    EXPECT_TRUE(pumpUntil([] { return tarnel::WalksStillEnding() == 0; }, kLongWalk));
}

} // namespace
