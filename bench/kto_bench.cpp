// Directory library: one-level search of wide levels, and reading every entry's contents.
#include "KtoDirect.h"
#include "WideStore.h"

#include <benchmark/benchmark.h>

namespace {

// Searches the wide level once, reading each entry's uid when asked to.
std::size_t searchLevel(KTO_PS_Directory& directory, bool readValues) {
    KTO_DIR_SearchHelper search(directory, 1, u"Level", 1, u"*", u"*");
    std::uint32_t count = 0;
    search.Search(count);
    KTOString name;
    KTO_DIR_Entry entry;
    std::size_t seen = 0;
    for (auto rc = search.GetFirstEntry(name, entry); rc == 0;
         rc = search.GetNextEntry(name, entry)) {
        const void* value = nullptr;
        std::uint32_t length = 500;
        std::uint32_t extra = 0;
        seen += readValues ? (entry.GetFirstValue(u"ATTRIBUTE-uid", value, length, extra) == 0) : 1;
    }
    return seen;
}

void runSearch(benchmark::State& state, bool readValues) {
    bench::useWideStore(state.range(0), "Level");
    KTO_PS_Directory directory;
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(searchLevel(directory, readValues));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SearchLevel(benchmark::State& state) {
    runSearch(state, false);
}
BENCHMARK(BM_SearchLevel)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SearchLevelAndReadValues(benchmark::State& state) {
    runSearch(state, true);
}
BENCHMARK(BM_SearchLevelAndReadValues)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
