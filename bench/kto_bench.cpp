// Directory library: one-level search of wide levels, reading every entry's contents, and (with
// KTO_BENCH_STORE naming a store file) the list walk's share of the library over that store.
#include "KtoDirect.h"
#include "KtoNames.h"
#include "KtoValue.h"
#include "WideStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Searches the wide level once, reading each entry's uid when asked to.
std::size_t searchLevel(KTO_PS_Directory& directory, bool readValues) {
    KTO_DIR_SearchHelper search(directory, 1, u"Level", 1, u"*", u"*");
    std::uint32_t count = 0;
    search.Search(count);
    KTOString name;
    KTO_DIR_Entry entry;
    std::size_t seen = 0;
    // Any status other than 0 ends the loop, an error as much as the end of the level.
    for (auto rc = search.GetFirstEntry(name, entry); rc == 0;
         rc = search.GetNextEntry(name, entry)) {
        const void* value = nullptr;
        std::uint32_t length = 500;
        std::uint32_t extra = 0;
        // With `readValues` only entries whose uid was read are counted, without it every entry.
        // Each entry of the wide store has a uid, so both ways should give the width, 1000 for a
        // level of 1000.
        seen += readValues ? (entry.GetFirstValue(u"ATTRIBUTE-uid", value, length, extra) == 0) : 1;
    }
    return seen;
}

// Opens the store once, outside the timed loop, so an iteration costs a search and its reads but
// not the open. Items are iterations times width: 20 iterations over 1000 entries report 20000,
// which makes the rate one per entry.
void runSearch(benchmark::State& state, bool readValues) {
    KTO_PS_Directory directory;
    if (!bench::openWideStore(state, directory, state.range(0), "Level")) {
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

// The UIDs walk as the browser makes it, without the browser: a search for each level below the
// DN of the entry just delivered, reading each entry's uid.
std::size_t walkUids(KTO_PS_Directory& directory) {
    // One search in progress. `dn` has to stay declared before `search`, because members are
    // initialised in declaration order and `search` is built from `dn.c_str()`.
    struct Level {
        Level(KTO_PS_Directory& service, std::u16string base)
            : dn(std::move(base)), search(service, 1, dn.c_str(), 1, u"*", u"*") {}
        std::u16string dn;
        KTO_DIR_SearchHelper search;
        KTO_DIR_Entry entry;
        KTOString name;
        bool started = false;
    };
    std::vector<std::unique_ptr<Level>> levels;
    std::size_t uids = 0;
    // A level whose search fails is dropped here, and the walk goes on without anything below it.
    const auto enter = [&](std::u16string dn) {
        auto level = std::make_unique<Level>(directory, std::move(dn));
        std::uint32_t count = 0;
        if (level->search.Search(count) >= 0) {
            levels.push_back(std::move(level));
        }
    };
    enter(u"");
    while (!levels.empty()) {
        // The reference outlasts the push in `enter`: a growing vector moves the pointers, not the
        // levels they own. It dangles after `pop_back`, hence the `continue` there.
        Level& level = *levels.back();
        const KTO_STATUS rc = level.started ? level.search.GetNextEntry(level.name, level.entry)
                                            : level.search.GetFirstEntry(level.name, level.entry);
        level.started = true;
        if (rc != 0) {
            levels.pop_back();
            continue;
        }
        KTOString dn(level.dn);
        dn.appendDistinguishedName(level.name.view());
        // Entries of this class are left out of the count, but the walk still descends into them
        // below.
        if (level.entry.className.view() != kto::names::kContextNodeClass) {
            const void* value = nullptr;
            std::uint32_t length = 500;
            std::uint32_t extra = 0;
            // A uid counts only with at least 8 bytes and a value other than zero. `length` is
            // tested after the call has set it, so the order of the conditions matters.
            if (level.entry.GetFirstValue(kto::names::kUid, value, length, extra) == 0 &&
                length >= 8 && kto::readLittleEndian(value, 8) != 0) {
                ++uids;
            }
        }
        // Depth first: the new level is on top, so it is finished before the next sibling is
        // fetched. Leaves get a search too, which ends at its first fetch.
        enter(std::u16string(dn.view()));
    }
    return uids;
}

void BM_WalkUids(benchmark::State& state) {
    const char* store = std::getenv("KTO_BENCH_STORE");
    if (store == nullptr) {
        state.SkipWithError("KTO_BENCH_STORE names no store");
        return;
    }
    kto::testing::TempDir dir;
    const kto::testing::DataSources sources(dir, std::filesystem::absolute(store));
    KTO_PS_Directory directory;
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        state.SkipWithError("open failed");
        return;
    }
    std::size_t uids = 0;
    for (auto _ : state) {
        uids = walkUids(directory);
    }
    state.counters["uids"] = static_cast<double>(uids);
}
BENCHMARK(BM_WalkUids)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
