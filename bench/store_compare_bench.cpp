// The cache against the main store: comparing two generated stores of a million entries that
// differ in a few thousand places, against walking both and reading everything the comparison
// reads. The peak heap of each run is reported beside the heap its rows hold; the peak includes
// what the library keeps of resolved DNs, up to 16 MB a store.
#include "Generator.h"
#include "KtoDirect.h"
#include "StoreCompare.h"
#include "TestStore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>
#include <vector>

namespace {

// Bytes held through the replaced operators below, and their highest mark. Both are atomic since
// any thread may allocate, and constant-initialised, so allocations made by static constructors
// are counted properly.
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};

// Adds the block and raises the peak if the new total passes it. A failed exchange reloads `peak`,
// so the loop ends once another thread has stored a higher one: with `now` at 120 and the peak
// raised from 100 to 130 meanwhile, 130 stays.
void noteAllocated(void* block) {
    const std::size_t now = heapInUse += malloc_usable_size(block);
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

// Replaces the global operator, so the library's C++ allocations are counted along with the
// benchmark's; direct `malloc` calls are not. Size 0 asks for 1 byte because `malloc(0)` may
// return null, which would be taken for a failure.
void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        throw std::bad_alloc();
    }
    noteAllocated(block);
    return block;
}

void operator delete(void* block) noexcept {
    if (block) {
        // The size has to be asked before the block is freed. It is the usable size, as on
        // allocation, so the two cancel exactly.
        heapInUse -= malloc_usable_size(block);
        std::free(block);
    }
}

// The size passed in is the requested one, which can be smaller than the usable size counted, so
// it is ignored.
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace {

constexpr std::uint64_t kEntries = 1'000'000;

// Generates the main store once, copies it as the cache and changes the copy in a few thousand
// places: values, classes, tags, attributes removed, leaf entries removed and added.
struct StorePair {
    StorePair() {
        ktostore::GenerateOptions options;
        options.entries = kEntries;
        options.seed = 7;
        ktostore::generateStore(dir / "main.db", options);
        // Copying the file keeps the ids equal in both stores; the changes below then pick their
        // entries by id alone.
        std::filesystem::copy_file(dir / "main.db", dir / "lhc.db");
        kto::testing::SqlSession cache(dir / "lhc.db");
        cache.exec("BEGIN");
        cache.exec("UPDATE attribute_values SET bytes = bytes || x'00'"
                   " WHERE entry % 997 = 0 AND attr_seq = 0 AND seq = 0");
        // The remainders spread the changes over the store: this one takes ids 5, 1014, 2023 and
        // so on. Different divisors keep the kinds of change mostly on different entries.
        cache.exec("UPDATE entries SET class = 'CLASS-Changed' WHERE id % 1009 = 5");
        cache.exec("UPDATE entries SET tag = tag + 1 WHERE id % 1013 = 7");
        // Both deletes use the same filter, so the first attribute of an entry goes together with
        // its values.
        cache.exec("DELETE FROM attribute_values WHERE entry % 1997 = 13 AND attr_seq = 0");
        cache.exec("DELETE FROM attributes WHERE entry % 1997 = 13 AND seq = 0");
        // The list is fixed once so that the three deletes agree on it. Only entries that are no
        // one's parent qualify, so no child is left without its parent.
        cache.exec("CREATE TEMP TABLE gone AS SELECT id FROM entries WHERE id % 2003 = 11"
                   " AND id NOT IN (SELECT parent FROM entries)");
        cache.exec("DELETE FROM attribute_values WHERE entry IN (SELECT id FROM gone)");
        cache.exec("DELETE FROM attributes WHERE entry IN (SELECT id FROM gone)");
        cache.exec("DELETE FROM entries WHERE id IN (SELECT id FROM gone)");
        // The selected id becomes the parent of the new entry. Running after the deletes, this
        // cannot hang an entry below one just removed.
        cache.exec("INSERT INTO entries(parent, name, class, tag, key)"
                   " SELECT id, 'Added', 'CLASS-Test', 0, 0 FROM entries WHERE id % 1999 = 3");
        cache.exec("COMMIT");
        sources = std::make_unique<kto::testing::DataSources>(dir, dir / "main.db", dir / "lhc.db");
    }
    // Declared before `sources` so that it is destroyed after them, while the files they name
    // still exist.
    kto::testing::TempDir dir;
    std::unique_ptr<kto::testing::DataSources> sources;
};

// Built on the first call and shared by both benchmarks, so the million entries are generated
// once.
StorePair& stores() {
    static StorePair pair;
    return pair;
}

// The pair must exist before either open, since building it sets up the data sources that the
// opens look up.
bool open(KTO_PS_Directory& mainStore, KTO_PS_Directory& cache) {
    stores();
    return mainStore.OpenDataSource(nullptr, 0, 0) == KTO_OK &&
           cache.OpenDataSource(u"LHCDataSource", 0, 0) == KTO_OK;
}

// Every entry below the root, one level search at a time, with every attribute and value read
// and every value's bytes touched; returns the entries seen.
std::size_t walkAll(KTO_DIR_ServiceInterface& directory) {
    struct Level {
        Level(KTO_DIR_ServiceInterface& service, const std::u16string& dn)
            : baseLength(dn.size()), search(service, 1, dn.c_str(), 1, u"*", u"*") {}
        // The length of this level's DN within the shared `path`, kept in place of a copy of the
        // DN.
        std::size_t baseLength;
        KTO_DIR_SearchHelper search;
        KTO_DIR_Entry entry;
        KTOString name;
        bool started = false;
    };
    std::vector<std::unique_ptr<Level>> levels;
    std::u16string path;
    std::size_t seen = 0;
    std::uint32_t touched = 0;
    const auto enter = [&] {
        auto level = std::make_unique<Level>(directory, path);
        std::uint32_t count = 0;
        if (level->search.Search(count) >= 0) {
            levels.push_back(std::move(level));
        }
    };
    enter();
    while (!levels.empty()) {
        Level& level = *levels.back();
        const KTO_STATUS rc = level.started ? level.search.GetNextEntry(level.name, level.entry)
                                            : level.search.GetFirstEntry(level.name, level.entry);
        level.started = true;
        // Deeper levels have left their own DNs in `path`. Cutting it back restores this level's:
        // with a base of 5 characters and 14 after a descent, it returns to 5 before the next name
        // is appended.
        path.resize(level.baseLength);
        if (rc != KTO_OK) {
            levels.pop_back();
            continue;
        }
        ++seen;
        KTOString attribute;
        KTOString other;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        for (auto a = level.entry.GetFirstAttribute(attribute, other, type, count); a == KTO_OK;
             a = level.entry.GetNextAttribute(attribute, other, type, count)) {
            benchmark::DoNotOptimize(level.entry.GetAttribute(attribute.text()));
            const void* value = nullptr;
            std::uint32_t length = 0;
            std::uint32_t extra = 0;
            for (auto v = level.entry.GetFirstValue(attribute.text(), value, length, extra);
                 v == KTO_OK;
                 v = level.entry.GetNextValue(attribute.text(), value, length, extra)) {
                const auto* bytes = static_cast<const unsigned char*>(value);
                // Summing reads each byte, and `DoNotOptimize` at the end keeps the sum from being
                // dropped. Overflow merely wraps, as the type is unsigned.
                for (std::uint32_t i = 0; i < length; ++i) {
                    touched += bytes[i];
                }
            }
        }
        KTOString dn(path);
        dn.appendDistinguishedName(level.name.view());
        path.assign(dn.view());
        enter();
    }
    benchmark::DoNotOptimize(touched);
    return seen;
}

void BM_WalkBothStores(benchmark::State& state) {
    KTO_PS_Directory mainStore;
    KTO_PS_Directory cache;
    if (!open(mainStore, cache)) {
        state.SkipWithError("open failed");
        return;
    }
    std::size_t seen = 0;
    // Taken after the opens, so generating the stores is not charged to the walk. The peak must be
    // reset too, or it would still show the highest mark of the generation.
    const std::size_t before = heapInUse;
    heapPeak = before;
    for (auto _ : state) {
        seen = walkAll(mainStore) + walkAll(cache);
    }
    state.counters["entries"] = static_cast<double>(seen);
    state.counters["peakHeapMB"] = static_cast<double>(heapPeak - before) / 1e6;
}
BENCHMARK(BM_WalkBothStores)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompareStores(benchmark::State& state) {
    KTO_PS_Directory mainStore;
    KTO_PS_Directory cache;
    if (!open(mainStore, cache)) {
        state.SkipWithError("open failed");
        return;
    }
    const std::size_t before = heapInUse;
    heapPeak = before;
    std::size_t rows = 0;
    std::size_t rowsHeap = 0;
    for (auto _ : state) {
        std::size_t withRows = 0;
        {
            const tarnel::CompareResult result = tarnel::CompareStores(mainStore, cache, u"", {});
            rows = result.rows.size();
            // Read while `result` is alive; the closing brace then frees it. With 90 MB here and
            // 60 MB after the brace, the rows held 30 MB.
            withRows = heapInUse;
        }
        rowsHeap = withRows - heapInUse; // what letting the rows go gave back
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rowsHeapMB"] = static_cast<double>(rowsHeap) / 1e6;
    // The peak covers the rows as well as the working memory of the comparison, so it is to be
    // read against `rowsHeapMB`.
    state.counters["peakHeapMB"] = static_cast<double>(heapPeak - before) / 1e6;
}
BENCHMARK(BM_CompareStores)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
