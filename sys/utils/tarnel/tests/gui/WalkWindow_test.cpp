// Walks long enough to be seen running: a generated store of a few hundred thousand entries as
// the main store, made once in the build folder and kept for later runs.
#include "Generator.h"
#include "KtoDirect.h"
#include "ResourceIds.h"
#include "WindowFixture.h"

#include <wx/button.h>
#include <wx/statusbr.h>

#include <filesystem>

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

class WalkWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(view->OpenStore(largeStore().string(), false));
    }
    void TearDown() override {
        if (view && view->walkRunning()) {
            view->CancelWalk();
            view->FinishWalk();
        }
        KTO_SetDataSourceLocation(nullptr, nullptr);
        WindowTest::TearDown();
    }

    wxString status() const { return frame->GetStatusBar()->GetStatusText(0); }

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

} // namespace
