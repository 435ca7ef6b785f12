// The running application's main window, as each window test finds it, and ways to let the
// toolkit deliver what a test sends.
#pragma once

#include "CTabView.h"
#include "KtoDirect.h"
#include "KtoNames.h"
#include "MainFrame.h"
#include "TarnelApp.h"
#include "WxListControl.h"
#include "WxTreeControl.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace tarnel::testing {

using tarnel::CTabView;

// Lets the toolkit deliver events until `done` holds or `limit` passes.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline tarnel::CTarnelApp& app() {
    return static_cast<tarnel::CTarnelApp&>(*wxTheApp);
}

inline void pump() {
    for (int i = 0; i < 5; ++i) {
        wxYield();
    }
}

// Answers every message box at once, keeping what it said, so that no test waits on one.
class MessageCatcher : public wxModalDialogHook {
public:
    MessageCatcher() { Register(); }
    ~MessageCatcher() override { Unregister(); }
    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            messages.push_back(box->GetMessage());
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = wxDynamicCast(wxTheApp->GetTopWindow(), tarnel::CMainFrame);
        if (frame == nullptr || frame->IsBeingDeleted()) {
            // Each test starts as on a first run, not where the test before left the window.
            wxConfigBase::Get()->DeleteAll();
            frame = app().CreateMainWindow();
        }
        ASSERT_NE(frame, nullptr);
        view = wxDynamicCast(app().docManager()->GetAnyUsableView(), CTabView);
        ASSERT_NE(view, nullptr);
        pump();
    }

    void TearDown() override {
        if (frame) {
            frame->Close(true);
        }
        wxTheApp->ProcessIdle(); // deletes the closed frame
        pump();
    }

    void selectTab(int tab) {
        view->tabStrip()->SetSelection(tab); // sends the page-changed event, as a click does
        pump();
    }

    // F5 from the keyboard, on the window in front.
    void pressF5() {
        frame->Raise();
        view->pane(view->currentTab())->SetFocus();
        wxUIActionSimulator input;
        input.MouseMove(frame->GetScreenPosition() + wxPoint(200, 200));
        pump();
        input.KeyDown(WXK_F5);
        input.KeyUp(WXK_F5);
    }

    // A key with its modifiers, from the keyboard, to the window with the focus. The pane in
    // front has it unless the test gave it elsewhere.
    void press(int key, int modifiers = wxMOD_NONE) {
        frame->Raise();
        wxUIActionSimulator input;
        input.MouseMove(frame->GetScreenPosition() + wxPoint(200, 200));
        pump();
        input.Char(key, modifiers);
        pump();
    }
    void focusPane() {
        view->pane(view->currentTab())->SetFocus();
        pump();
    }
    void typeText(const char* text) {
        wxUIActionSimulator input;
        input.Text(text);
        pump();
    }

    void menuCommand(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
        pump();
        waitForWalk();
    }

    // Lets a list's walk, if one runs, come to its end and fill its list.
    void waitForWalk() {
        EXPECT_TRUE(pumpUntil([&] { return !view->walkRunning(); }));
    }

    // Opens a store file as File → Open does, and lets the refresh of its tree end.
    bool openStore(const std::string& path, bool cache = false) {
        const bool opened = view->OpenStore(path, cache);
        waitForWalk();
        return opened;
    }

    unsigned treeItems(tarnel::CTreeCtrl* tree) const { return tree->GetCount(); }
    long rows(tarnel::CListCtrl* list) const { return list->GetItemCount(); }

    tarnel::CMainFrame* frame = nullptr;
    CTabView* view = nullptr;
    MessageCatcher boxes;
};

// A window over stores the test opened itself: a walk still running is stopped, and both
// stores go back to the data-source file's.
class StoreWindowTest : public WindowTest {
protected:
    void TearDown() override {
        if (view && view->walkRunning()) {
            view->CancelWalk();
            view->FinishWalk();
        }
        KTO_SetDataSourceLocation(nullptr, nullptr);
        KTO_SetDataSourceLocation(kto::names::kLocalHostCache, nullptr);
        WindowTest::TearDown();
    }

    wxString status() const { return frame->GetStatusBar()->GetStatusText(0); }
};

} // namespace tarnel::testing
