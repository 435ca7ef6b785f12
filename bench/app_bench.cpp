// The whole window, as a person starts and uses it: the start on a store of many root entries
// against the start on an empty one, a refresh that finds every entry new, and the memory a UIDs
// refresh leaves behind against its rows' payload. Needs a display (bench/run starts Xvfb). The
// UIDs store is KTO_BENCH_STORE (a generated store, as bench/compare makes one); without it that
// benchmark is skipped.
#include "CTabView.h"
#include "MainFrame.h"
#include "TarnelApp.h"
#include "WideStore.h"
#include "WxListControl.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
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

void closeWindow(tarnel::CMainFrame* frame) {
    frame->Close(true);
    wxTheApp->ProcessIdle(); // deletes the closed frame
    pump();
}

// From /proc/self/status, in KiB: "VmRSS" (now) or "VmHWM" (the peak since the last reset).
long statusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
}

// The start of the window, to its first paint, on a store of `range(0)` root entries.
void BM_WindowStart(benchmark::State& state) {
    bench::useWideStore(state.range(0), "");
    for (auto _ : state) {
        tarnel::CMainFrame* frame = app().CreateMainWindow();
        if (frame == nullptr) {
            state.SkipWithError("no window");
            return;
        }
        frame->Update();
        pump();
        state.PauseTiming();
        closeWindow(frame);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowStart)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// F5 on the Directory tab when every one of the store's `range(0)` root entries is new to the
// tree (the window started on an empty store): the read on its thread, the move into the tree
// and the marking of what is new, to the paint.
void BM_TreeRefreshAllNew(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::useWideStore(0, "");
        tarnel::CMainFrame* frame = app().CreateMainWindow();
        auto* view = wxDynamicCast(app().docManager()->GetAnyUsableView(), tarnel::CTabView);
        if (frame == nullptr || view == nullptr) {
            state.SkipWithError("no window");
            return;
        }
        pump();
        bench::useWideStore(state.range(0), "");
        state.ResumeTiming();
        view->RefreshCurrentTab();
        while (view->walkRunning()) {
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        frame->Update();
        pump();
        state.PauseTiming();
        closeWindow(frame);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeRefreshAllNew)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// F5 on the UIDs tab, twice (the second compares with the first and marks what is new): what the
// process holds after each, and its peak, above what it held before the first, against the
// payload of the rows (their UTF-16 texts and 16 bytes a row).
void BM_UidsRefreshMemory(benchmark::State& state) {
    const char* store = std::getenv("KTO_BENCH_STORE");
    if (store == nullptr) {
        state.SkipWithError("KTO_BENCH_STORE names no store");
        return;
    }
    kto::testing::TempDir dir;
    const kto::testing::DataSources sources(dir, store);
    for (auto _ : state) {
        tarnel::CMainFrame* frame = app().CreateMainWindow();
        auto* view = wxDynamicCast(app().docManager()->GetAnyUsableView(), tarnel::CTabView);
        if (frame == nullptr || view == nullptr) {
            state.SkipWithError("no window");
            return;
        }
        view->tabStrip()->SetSelection(tarnel::kTabUids);
        pump();
        const long before = statusKib("VmRSS");
        resetPeak();
        double payload = 0;
        for (const char* refresh : {"first", "second"}) {
            view->RefreshCurrentTab();
            while (view->walkRunning()) {
                wxYield();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            pump();
            const tarnel::WxListControl& list = *view->listControl(tarnel::kTabUids);
            std::size_t units = 0;
            for (int row = 0; row < list.rowCount(); ++row) {
                units += list.columnText(row, 0).size() + list.columnText(row, 1).size();
            }
            payload =
                static_cast<double>(units * 2 + static_cast<std::size_t>(list.rowCount()) * 16);
            state.counters[std::string(refresh) + "_above_MiB"] =
                static_cast<double>(statusKib("VmRSS") - before) / 1024;
            state.counters["rows"] = list.rowCount();
        }
        const double peak = static_cast<double>(statusKib("VmHWM") - before) * 1024;
        state.counters["payload_MiB"] = payload / (1024 * 1024);
        state.counters["peak_above_MiB"] = peak / (1024 * 1024);
        state.counters["peak_per_payload"] = payload > 0 ? peak / payload : 0;
        closeWindow(frame);
    }
}
BENCHMARK(BM_UidsRefreshMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kto::testing::TempDir config;
    ::setenv("XDG_CONFIG_HOME", (config / "config").c_str(), 1);
    bench::useWideStore(0, ""); // the first window, which the application opens itself
    wxApp::SetInstance(new tarnel::CTarnelApp());
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "app_bench needs a display\n");
        return 1;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    if (auto* first = wxDynamicCast(wxTheApp->GetTopWindow(), tarnel::CMainFrame)) {
        closeWindow(first);
    }
    benchmark::RunSpecifiedBenchmarks();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
