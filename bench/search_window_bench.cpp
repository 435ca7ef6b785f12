// The Search tab in the window: the time from Enter to the first row in its list, for a search
// whose first match lies near the start of the store (target: 200 ms). The store is
// KTO_BENCH_STORE (the generated store of bench/compare). Needs a display (bench/search starts
// Xvfb).
#include "CTabView.h"
#include "MainFrame.h"
#include "TarnelApp.h"
#include "TestStore.h"
#include "WxListControl.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

tarnel::CTarnelApp& app() {
    return static_cast<tarnel::CTarnelApp&>(*wxTheApp);
}

void pump() {
    for (int i = 0; i < 5; ++i) {
        wxYield();
    }
}

void BM_SearchFirstRow(benchmark::State& state) {
    const char* store = std::getenv("KTO_BENCH_STORE");
    if (store == nullptr) {
        state.SkipWithError("KTO_BENCH_STORE names no store");
        return;
    }
    kto::testing::TempDir dir;
    const kto::testing::DataSources sources(dir, store);
    tarnel::CMainFrame* frame = app().CreateMainWindow();
    auto* view = wxDynamicCast(app().docManager()->GetAnyUsableView(), tarnel::CTabView);
    if (frame == nullptr || view == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    while (view->walkRunning()) {
        wxYield();
    }
    view->tabStrip()->SetSelection(tarnel::kTabSearch);
    pump();
    static_cast<wxTextCtrl*>(view->searchQuery())
        ->ChangeValue("SRV"); // servers: the walk meets the first among its first entries
    const tarnel::WxListControl& rows = *view->listControl(tarnel::kTabSearch);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view->RunSearch(); // as Enter in the query field does
        while (rows.rowCount() == 0 && view->walkRunning()) {
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        view->form()->Update(); // the rows drawn
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["rows_at_first"] = rows.rowCount();
        view->StopWalk();
        pump();
    }
    frame->Close(true);
    wxTheApp->ProcessIdle();
    pump();
}
BENCHMARK(BM_SearchFirstRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kto::testing::TempDir config;
    ::setenv("XDG_CONFIG_HOME", (config / "config").c_str(), 1);
    wxApp::SetInstance(new tarnel::CTarnelApp());
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "search_window_bench needs a display\n");
        return 1;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    if (auto* first = wxDynamicCast(wxTheApp->GetTopWindow(), tarnel::CMainFrame)) {
        first->Close(true);
        wxTheApp->ProcessIdle();
        pump();
    }
    benchmark::RunSpecifiedBenchmarks();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
