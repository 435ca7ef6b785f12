// Writes the shuffled store of the tests (ids in no walk's order, wide levels, chains, odd names)
// to a store file or a PostgreSQL location, for bench/pg-parity:
//   shuffled_store [--cache] ENTRIES WIDE CHAIN SEED TARGET
// TARGET is a file path, or "postgresql:" and a connection string. --cache writes the local
// host cache's variant of the store of the same seed.
#include "PgStoreWriter.h"
#include "ShuffledStore.h"
#include "StoreWriter.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

bool number(const char* text, std::uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    kto::testing::ShuffledShape shape;
    if (argc > 1 && std::string_view(argv[1]) == "--cache") {
        shape.cache = true;
        first = 2;
    }
    std::uint64_t entries = 0;
    std::uint64_t wide = 0;
    std::uint64_t chain = 0;
    if (argc != first + 5 || !number(argv[first], entries) || !number(argv[first + 1], wide) ||
        !number(argv[first + 2], chain) || !number(argv[first + 3], shape.seed)) {
        std::cerr << "usage: shuffled_store [--cache] ENTRIES WIDE CHAIN SEED TARGET\n";
        return 2;
    }
    shape.entries = entries;
    shape.wide = wide;
    shape.chain = chain;
    const std::string target = argv[first + 4];
    constexpr std::string_view kScheme = "postgresql:";
    try {
        const kto::testing::ShuffledStore store(shape);
        if (target.compare(0, kScheme.size(), kScheme) == 0) {
            kto::PgStoreWriter writer(target.substr(kScheme.size()), true);
            store.writeTo(writer);
        } else {
            kto::StoreWriter writer(target, true);
            store.writeTo(writer);
        }
        std::cerr << "shuffled_store: wrote " << store.size() << " entries\n";
    } catch (const std::exception& error) {
        std::cerr << "shuffled_store: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
