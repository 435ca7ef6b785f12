// The window's controls: a wide level into the wx tree, and a million rows into the virtual list.
// Needs a display (bench/run starts Xvfb).
#include "TreeFill.h"
#include "WideStore.h"
#include "WxListControl.h"
#include "WxTreeControl.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

void BM_FillWideLevelIntoWxTree(benchmark::State& state) {
    bench::useWideStore(state.range(0), "");
    KTO_PS_Directory directory;
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        state.SkipWithError("open failed");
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
        tarnel::ReleaseRecords(tree.root(), tree);
        tree.deleteAllItems();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    frame->Destroy();
}
BENCHMARK(BM_FillWideLevelIntoWxTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
