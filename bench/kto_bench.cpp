// Directory library: one-level search of wide levels, and reading every entry's contents.
#include "KtoDirect.h"
#include "TestStore.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using kto::testing::DataSources;
using kto::testing::TempDir;

// One store per level width, built once and kept for the whole run.
struct WideStore {
    TempDir dir;
    std::unique_ptr<DataSources> sources;
};

WideStore& storeOfWidth(std::int64_t width) {
    static std::map<std::int64_t, std::unique_ptr<WideStore>> stores;
    auto& slot = stores[width];
    if (!slot) {
        slot = std::make_unique<WideStore>();
        kto::StoreWriter writer(slot->dir / "wide.db", true);
        const auto level =
            writer.addEntry(kto::StoreWriter::kRoot, "Level", "CLASS-Container", 0, 0);
        for (std::int64_t i = 0; i < width; ++i) {
            const auto id =
                writer.addEntry(level, "Entry" + std::to_string(i), "CLASS-Server", 1,
                                (std::uint64_t{11} << 32) | static_cast<std::uint64_t>(i));
            writer.addAttribute(id, "KTOSrvBrowserName", 7, 0, {kto::utf16Value("server")});
            writer.addAttribute(id, "ATTRIBUTE-uid", 5, 0, {kto::littleEndian(i + 1, 8)});
        }
        writer.commit();
    }
    slot->sources.reset(); // restores the setting before the next one is made
    slot->sources = std::make_unique<DataSources>(slot->dir, slot->dir / "wide.db");
    return *slot;
}

void BM_SearchLevel(benchmark::State& state) {
    storeOfWidth(state.range(0));
    KTO_PS_Directory directory;
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        KTO_DIR_SearchHelper search(directory, 1, u"Level", 1, u"*", u"*");
        std::uint32_t count = 0;
        search.Search(count);
        KTOString name;
        KTO_DIR_Entry entry;
        std::size_t seen = 0;
        for (auto rc = search.GetFirstEntry(name, entry); rc == 0;
             rc = search.GetNextEntry(name, entry)) {
            ++seen;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SearchLevel)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SearchLevelAndReadValues(benchmark::State& state) {
    storeOfWidth(state.range(0));
    KTO_PS_Directory directory;
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        KTO_DIR_SearchHelper search(directory, 1, u"Level", 1, u"*", u"*");
        std::uint32_t count = 0;
        search.Search(count);
        KTOString name;
        KTO_DIR_Entry entry;
        std::uint64_t sum = 0;
        for (auto rc = search.GetFirstEntry(name, entry); rc == 0;
             rc = search.GetNextEntry(name, entry)) {
            const void* value = nullptr;
            std::uint32_t length = 500;
            std::uint32_t extra = 0;
            if (entry.GetFirstValue(u"ATTRIBUTE-uid", value, length, extra) == 0) {
                sum += length;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SearchLevelAndReadValues)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
