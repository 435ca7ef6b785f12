// The window's controls: a wide level into the wx tree, a million rows into the virtual list, and
// a sort and a filter of the 1M store's UIDs list (KTO_BENCH_STORE; skipped without it). Needs a
// display (bench/run starts Xvfb).
#include "LabelOrder.h"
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <thread>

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

// The UIDs list of the store KTO_BENCH_STORE names, in a shown window: what a person sorts and
// filters after F5 on the UIDs tab.
class UidWindow {
public:
    explicit UidWindow(benchmark::State& state) {
        const char* store = std::getenv("KTO_BENCH_STORE");
        if (store == nullptr) {
            state.SkipWithError("KTO_BENCH_STORE names no store");
            return;
        }
        sources_ = std::make_unique<kto::testing::DataSources>(dir_, store);
        if (directory_.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
            state.SkipWithError("the store does not open");
            return;
        }
        frame_ = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
        window_ = new tarnel::CListCtrl(frame_, wxID_ANY);
        window_->AppendColumn("UID", wxLIST_FORMAT_LEFT, 200);
        window_->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 600);
        frame_->Show();
        list_ = std::make_unique<tarnel::WxListControl>(*window_);
        tarnel::ListWalk walk = tarnel::WalkUids(u"ServerNeighborhoods", 1, directory_);
        list_->insertRows(std::move(walk.rows));
        state.counters["rows"] = static_cast<double>(list_->rowCount());
        settle();
    }
    ~UidWindow() {
        list_.reset();
        if (frame_ != nullptr) {
            frame_->Destroy();
            wxTheApp->ProcessIdle();
        }
    }
    bool ready() const { return list_ != nullptr; }
    tarnel::WxListControl& list() { return *list_; }
    // Until the list shows what was asked and is painted; the time the window's thread was
    // held by the request itself is `held`.
    double untilShown(const std::function<void()>& request, double& held) {
        const auto start = std::chrono::steady_clock::now();
        request();
        held = seconds(start);
        settle();
        return seconds(start);
    }
    // Like untilShown, and when the list took the new rows, before they were painted.
    double untilShown(const std::function<void()>& request, double& held, double& taken) {
        const auto start = std::chrono::steady_clock::now();
        taken = 0;
        list_->setViewShown([&] { taken = seconds(start); });
        const double shown = untilShown(request, held);
        list_->setViewShown({});
        return shown;
    }
    void settle() {
        while (list_->viewPending()) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        window_->Update();
        wxYield();
    }

private:
    static double seconds(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    kto::testing::TempDir dir_;
    std::unique_ptr<kto::testing::DataSources> sources_;
    KTO_PS_Directory directory_;
    wxFrame* frame_ = nullptr;
    tarnel::CListCtrl* window_ = nullptr;
    std::unique_ptr<tarnel::WxListControl> list_;
};

// A click on the "Full DN Path" header of the 1M store's UIDs list, to the new order painted;
// "held_ms" is what the click held the window's thread (the rest ran on a thread of its own),
// "in_list_ms" when the list took the new order, before its paint.
void BM_SortUidListByDn(benchmark::State& state) {
    UidWindow window(state);
    if (!window.ready()) {
        return;
    }
    double held = 0;
    double most = 0;
    double taken = 0;
    double takenTotal = 0;
    for (auto _ : state) {
        const double shown = window.untilShown([&] { window.list().sortByColumn(1); }, held, taken);
        state.SetIterationTime(shown);
        most = std::max(most, held);
        takenTotal += taken;
    }
    state.counters["held_ms"] = most * 1e3;
    state.counters["in_list_ms"] = takenTotal * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SortUidListByDn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The sort alone, away from the window, of the same rows: the part of the above that is not the
// list's showing them.
void BM_SortRowsOfUidListByDn(benchmark::State& state) {
    UidWindow window(state);
    if (!window.ready()) {
        return;
    }
    const tarnel::WxListControl& list = window.list();
    for (auto _ : state) {
        std::vector<int> rows(static_cast<std::size_t>(list.rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        tarnel::SortRows(list, 1, tarnel::RowView::Direction::Ascending, rows, nullptr);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SortRowsOfUidListByDn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// Its reference: the same rows put in the same order by the one whole-text comparison each, as
// the list did before.
void BM_SortUidListByDnWholeTexts(benchmark::State& state) {
    UidWindow window(state);
    if (!window.ready()) {
        return;
    }
    const tarnel::WxListControl& list = window.list();
    for (auto _ : state) {
        std::vector<int> rows(static_cast<std::size_t>(list.rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return tarnel::compareLabels(list.columnText(a, 1), list.columnText(b, 1)) < 0;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SortUidListByDnWholeTexts)->Unit(benchmark::kMillisecond)->Iterations(2);

// "Ctx0017779" typed into the find bar over the 1M store's UIDs list, each keystroke to its rows
// painted; the time is a keystroke's on average, "most_ms" the slowest one's (the first, over
// every row) and "held_ms" the most a keystroke held the window's thread.
void BM_FilterUidListKeystroke(benchmark::State& state) {
    UidWindow window(state);
    if (!window.ready()) {
        return;
    }
    const std::u16string word = u"Ctx0017779";
    double most = 0;
    double heldMost = 0;
    for (auto _ : state) {
        double total = 0;
        for (std::size_t typed = 1; typed <= word.size(); ++typed) {
            double held = 0;
            const double shown =
                window.untilShown([&] { window.list().setFilter(word.substr(0, typed)); }, held);
            total += shown;
            most = std::max(most, shown);
            heldMost = std::max(heldMost, held);
        }
        state.SetIterationTime(total / static_cast<double>(word.size()));
        window.list().setFilter(u"");
        window.settle();
    }
    state.counters["most_ms"] = most * 1e3;
    state.counters["held_ms"] = heldMost * 1e3;
}
BENCHMARK(BM_FilterUidListKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Its reference: the first keystroke's pass over every row on one thread, as the list did before.
void BM_FilterUidListOnePass(benchmark::State& state) {
    UidWindow window(state);
    if (!window.ready()) {
        return;
    }
    const tarnel::WxListControl& list = window.list();
    const std::u16string needle = tarnel::foldText(u"C");
    for (auto _ : state) {
        std::vector<int> rows;
        for (int row = 0; row < list.rowCount(); ++row) {
            if (tarnel::containsFolded(list.columnText(row, 0), needle) ||
                tarnel::containsFolded(list.columnText(row, 1), needle)) {
                rows.push_back(row);
            }
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_FilterUidListOnePass)->Unit(benchmark::kMillisecond)->Iterations(3);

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
