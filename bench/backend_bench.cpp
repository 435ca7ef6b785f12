// The UIDs list over the same generated store in each backend: the store file, and a PostgreSQL
// server on this machine. bench/postgres makes the stores and the server and runs this.
#include "KtoNames.h"
#include "ListFill.h"
#include "MemoryListControl.h"
#include "PgTestServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void uidList(benchmark::State& state, const char* variable, const char* scheme) {
    const char* store = std::getenv(variable);
    if (store == nullptr || *store == '\0') {
        state.SkipWithError((std::string(variable) + " is not set").c_str());
        return;
    }
    kto::testing::TempDir dir;
    const kto::testing::LocationSources sources(dir, std::string(scheme) + store);
    std::size_t rows = 0;
    for (auto _ : state) {
        // What a refresh of the pane does: open, walk, close.
        KTO_PS_Directory directory;
        if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
            state.SkipWithError("open failed");
            return;
        }
        tarnel::FillContext context{directory, 1, nullptr};
        tarnel::MemoryListControl list;
        rows = tarnel::FillUidList(list, kto::names::kServerNeighborhoods, context);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_UidListSqlite(benchmark::State& state) {
    uidList(state, "KTO_BENCH_SQLITE", "sqlite:");
}
BENCHMARK(BM_UidListSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UidListPostgres(benchmark::State& state) {
    uidList(state, "KTO_BENCH_POSTGRES", "");
}
BENCHMARK(BM_UidListPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
