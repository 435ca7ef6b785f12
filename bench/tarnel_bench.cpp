// Browser core: filling one wide level into the in-memory tree.
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "RowView.h"
#include "TreeFill.h"
#include "WideStore.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// The level filled into a tree of its own each time; emptying it is not timed.
void fillEachIteration(benchmark::State& state, tarnel::FillContext& context) {
    for (auto _ : state) {
        tarnel::MemoryTreeControl tree;
        tarnel::FillTree(tree.root(), u"", tree, context);
        benchmark::DoNotOptimize(tree.size());
        state.PauseTiming();
        tree.deleteAllItems();
        state.ResumeTiming();
    }
}

void BM_FillWideLevel(benchmark::State& state) {
    KTO_PS_Directory directory;
    if (!bench::openWideStore(state, directory, state.range(0), "")) {
        return;
    }
    tarnel::BrowserHooks hooks;
    tarnel::FillContext context{directory, 1, &hooks};
    fillEachIteration(state, context);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillWideLevel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same fill as a thread of the window runs it: asked before each entry whether to stop, and
// counting the entries for the progress shown (1), against the plain fill (0).
void BM_FillWideLevelWatched(benchmark::State& state) {
    KTO_PS_Directory directory;
    if (!bench::openWideStore(state, directory, 100000, "")) {
        return;
    }
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> entries{0};
    tarnel::FillContext context{directory};
    if (state.range(0) != 0) {
        context.cancel = &cancel;
        context.entriesRead = &entries;
    }
    fillEachIteration(state, context);
}
BENCHMARK(BM_FillWideLevelWatched)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void fillMillionRows(tarnel::MemoryListControl& list) {
    const tarnel::FillScope fill(list);
    for (std::uint64_t i = 0; i < 1'000'000; ++i) {
        const KTOString text((i * 0x9E3779B97F4A7C15ull) | 1);
        const int row = list.insertRow(list.rowCount(), text.view());
        list.setColumnText(row, 1, u"ServerNeighborhoods/Zone001/Site0001/SRV000001/App");
    }
}

// A million rows into the list model, as a UID walk adds them: appended in one batch, sorted once.
void BM_FillMillionRows(benchmark::State& state) {
    for (auto _ : state) {
        tarnel::MemoryListControl list;
        fillMillionRows(list);
        benchmark::DoNotOptimize(list.rowCount());
    }
}
BENCHMARK(BM_FillMillionRows)->Unit(benchmark::kMillisecond);

// One keystroke in the find bar over a million rows: the whole list filtered again (a changed
// text), or only what the last filter kept (a text typed on).
void BM_FilterMillionRows(benchmark::State& state) {
    tarnel::MemoryListControl list;
    fillMillionRows(list);
    const bool typedOn = state.range(0) != 0;
    tarnel::RowView view;
    view.reset(list);
    for (auto _ : state) {
        state.PauseTiming();
        view.setFilter(list, typedOn ? u"0x1A" : u"");
        state.ResumeTiming();
        view.setFilter(list, u"0x1A2");
        benchmark::DoNotOptimize(view.size());
    }
}
BENCHMARK(BM_FilterMillionRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
