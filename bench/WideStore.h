// Benchmark stores: one level of `width` server entries, each with a name attribute and a uid,
// named in scrambled order. Built once per width and kept for the whole run.
#pragma once

#include "KtoDirect.h"
#include "TestStore.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace bench {

// Points the main data source at the store for `width`, below `level` ("" for the root).
inline void useWideStore(std::int64_t width, const std::string& level) {
    struct Store {
        kto::testing::TempDir dir;
        std::unique_ptr<kto::testing::DataSources> sources;
    };
    static std::map<std::pair<std::int64_t, std::string>, std::unique_ptr<Store>> stores;
    static std::unique_ptr<kto::testing::DataSources>* current = nullptr;
    auto& slot = stores[{width, level}];
    if (!slot) {
        slot = std::make_unique<Store>();
        kto::StoreWriter writer(slot->dir / "wide.db", true);
        const std::int64_t parent = level.empty() ? kto::StoreWriter::kRoot
                                                  : writer.addEntry(kto::StoreWriter::kRoot, level,
                                                                    "CLASS-Container", 0, 0);
        for (std::int64_t i = 0; i < width; ++i) {
            const std::int64_t n = (i * 7919) % width;
            const auto id = writer.addEntry(parent, "SRV" + std::to_string(n), "CLASS-Server", 1,
                                            (std::uint64_t{11} << 32) | std::uint64_t(n));
            writer.addAttribute(id, "KTOSrvBrowserName", 7, 0, {kto::utf16Value("server")});
            writer.addAttribute(id, "ATTRIBUTE-uid", 5, 0, {kto::littleEndian(n + 1, 8)});
        }
        writer.commit();
    }
    if (current) {
        current->reset(); // puts the setting back before the next one is made
    }
    slot->sources = std::make_unique<kto::testing::DataSources>(slot->dir, slot->dir / "wide.db");
    current = &slot->sources;
}

// The same, opened in `directory`; false, with the benchmark skipped, when it does not open.
inline bool openWideStore(benchmark::State& state, KTO_PS_Directory& directory, std::int64_t width,
                          const std::string& level) {
    useWideStore(width, level);
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        state.SkipWithError("open failed");
        return false;
    }
    return true;
}

} // namespace bench
