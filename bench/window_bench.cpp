// The window's controls: a wide level into the wx tree, and a million rows into the virtual list.
// Needs a display (bench/run starts Xvfb).
#include "ListWalk.h"
#include "MemoryTreeControl.h"
#include "TreeFill.h"
#include "WideStore.h"
#include "WxListControl.h"
#include "WxTreeControl.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <atomic>

namespace {

void BM_FillWideLevelIntoWxTree(benchmark::State& state) {
    KTO_PS_Directory directory;
    if (!bench::openWideStore(state, directory, state.range(0), "")) {
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* window = new tarnel::CTreeCtrl(frame, wxID_ANY);
    frame->Show();
    tarnel::WxTreeControl tree(*window);
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
    for (auto _ : state) {
        tarnel::FillTree(tree.root(), u"", tree, context);
        wxYield(); // and paint it
        state.PauseTiming();
        tree.deleteAllItems();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    frame->Destroy();
}
BENCHMARK(BM_FillWideLevelIntoWxTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same level filled into the in-memory tree away from the window (untimed), then moved
// into the window's tree in one go and painted: what the window's thread pays for a fill made
// elsewhere, against BM_FillWideLevel (tarnel_bench), the in-memory fill itself.
void BM_CopyWideLevelIntoWxTree(benchmark::State& state) {
    KTO_PS_Directory directory;
    if (!bench::openWideStore(state, directory, state.range(0), "")) {
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* window = new tarnel::CTreeCtrl(frame, wxID_ANY);
    frame->Show();
    tarnel::WxTreeControl tree(*window);
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
    for (auto _ : state) {
        state.PauseTiming();
        tarnel::MemoryTreeControl memory;
        tarnel::FillTree(memory.root(), u"", memory, context);
        state.ResumeTiming();
        {
            const tarnel::FillScope fill(tree);
            tarnel::MoveLevel(memory, memory.root(), tree, tree.root());
        }
        wxYield(); // and paint it
        state.PauseTiming();
        tree.deleteAllItems();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    frame->Destroy();
}
BENCHMARK(BM_CopyWideLevelIntoWxTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MillionRowsIntoVirtualList(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* window = new tarnel::CListCtrl(frame, wxID_ANY);
    window->AppendColumn("UID", wxLIST_FORMAT_LEFT, 200);
    window->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 500);
    frame->Show();
    for (auto _ : state) {
        tarnel::WxListControl list(*window);
        {
            const tarnel::FillScope fill(list);
            for (std::uint64_t i = 0; i < 1'000'000; ++i) {
                const KTOString text((i * 0x9E3779B97F4A7C15ull) | 1);
                const int row = list.insertRow(list.rowCount(), text.view());
                list.setColumnText(row, 1, u"ServerNeighborhoods/Zone001/Site0001/SRV000001/App");
            }
        }
        window->EnsureVisible(999'999);
        wxYield();
    }
    frame->Destroy();
}
BENCHMARK(BM_MillionRowsIntoVirtualList)->Unit(benchmark::kMillisecond);

} // namespace

// What the window's list walk pays for being watched: nothing (0), the stop flag looked at per
// entry (1), and the flag with the progress counters the window polls, stored per entry (2).
void BM_UidWalkWatched(benchmark::State& state) {
    KTO_PS_Directory directory;
    if (!bench::openWideStore(state, directory, 100000, "ServerNeighborhoods")) {
        return;
    }
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> entries{0};
    std::atomic<std::size_t> rows{0};
    tarnel::WalkSignals signals;
    if (state.range(0) >= 1) {
        signals.cancel = &cancel;
    }
    if (state.range(0) >= 2) {
        signals.progress = [&](const tarnel::WalkProgress& progress) {
            entries.store(progress.entries, std::memory_order_relaxed);
            rows.store(progress.rows, std::memory_order_relaxed);
        };
    }
    std::size_t found = 0;
    for (auto _ : state) {
        const tarnel::ListWalk walk =
            tarnel::WalkUids(u"ServerNeighborhoods", 1, directory, signals);
        found = walk.rows.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(BM_UidWalkWatched)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same watching alone, per entry, as the walk does it: set against a walk's time per entry
// above, its share of the walk.
void BM_WalkSignalsPerEntry(benchmark::State& state) {
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> entries{0};
    std::atomic<std::size_t> rows{0};
    tarnel::WalkSignals signals;
    signals.cancel = &cancel;
    signals.progress = [&](const tarnel::WalkProgress& progress) {
        entries.store(progress.entries, std::memory_order_relaxed);
        rows.store(progress.rows, std::memory_order_relaxed);
    };
    tarnel::WalkProgress progress;
    for (auto _ : state) {
        if (signals.cancelled()) {
            break;
        }
        ++progress.entries;
        signals.progress(progress);
    }
    benchmark::DoNotOptimize(entries.load());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WalkSignalsPerEntry);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "window_bench needs a display\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
