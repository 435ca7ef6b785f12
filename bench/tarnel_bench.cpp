// Browser core: filling one wide level into the in-memory tree.
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "TestStore.h"
#include "TreeFill.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using kto::testing::DataSources;
using kto::testing::TempDir;

struct WideStore {
    TempDir dir;
    std::unique_ptr<DataSources> sources;
};

// Entries named in scrambled order, each with a name attribute and a uid, as a server level has.
WideStore& storeOfWidth(std::int64_t width) {
    static std::map<std::int64_t, std::unique_ptr<WideStore>> stores;
    auto& slot = stores[width];
    if (!slot) {
        slot = std::make_unique<WideStore>();
        kto::StoreWriter writer(slot->dir / "wide.db", true);
        for (std::int64_t i = 0; i < width; ++i) {
            const std::int64_t n = (i * 7919) % width;
            const auto id =
                writer.addEntry(kto::StoreWriter::kRoot, "SRV" + std::to_string(n), "CLASS-Server",
                                1, (std::uint64_t{11} << 32) | std::uint64_t(n));
            writer.addAttribute(id, "KTOSrvBrowserName", 7, 0, {kto::utf16Value("server")});
            writer.addAttribute(id, "ATTRIBUTE-uid", 5, 0, {kto::littleEndian(n + 1, 8)});
        }
        writer.commit();
    }
    slot->sources.reset();
    slot->sources = std::make_unique<DataSources>(slot->dir, slot->dir / "wide.db");
    return *slot;
}

void BM_FillWideLevel(benchmark::State& state) {
    storeOfWidth(state.range(0));
    KTO_PS_Directory directory;
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        state.SkipWithError("open failed");
        return;
    }
    tarnel::BrowserHooks hooks;
    tarnel::TreeFillState fill{&hooks};
    for (auto _ : state) {
        tarnel::MemoryTreeControl tree;
        tarnel::FillTree(tree.root(), u"", 1, tree, directory, fill);
        benchmark::DoNotOptimize(tree.size());
        state.PauseTiming();
        tarnel::ReleaseRecords(tree.root(), tree);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillWideLevel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A million rows into the list model, as a UID walk adds them: appended in one batch, sorted once.
void BM_FillMillionRows(benchmark::State& state) {
    for (auto _ : state) {
        tarnel::MemoryListControl list;
        {
            const tarnel::FillScope fill(list);
            for (std::uint64_t i = 0; i < 1'000'000; ++i) {
                const KTOString text((i * 0x9E3779B97F4A7C15ull) | 1);
                const int row = list.insertRow(list.rowCount(), text.view());
                list.setColumnText(row, 1, u"ServerNeighborhoods/Zone001/Site0001/SRV000001/App");
            }
        }
        benchmark::DoNotOptimize(list.rowCount());
    }
}
BENCHMARK(BM_FillMillionRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
