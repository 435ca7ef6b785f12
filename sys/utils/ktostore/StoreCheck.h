// Verification and counts of a store file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ktostore {

// Every problem found: a store that cannot be opened, failed integrity, orphans, duplicate
// names under a parent, entries not reachable from the root, values of the wrong width for
// their type. Empty when the store is sound.
std::vector<std::string> checkStore(const std::filesystem::path& store);

struct StoreCounts {
    std::uint64_t entries = 0;
    std::uint64_t attributes = 0;
    std::uint64_t values = 0;
    std::uint64_t valueBytes = 0;
    std::uint64_t topLevel = 0;
    std::uint64_t depth = 0;
};

// Throws std::runtime_error when the store cannot be opened.
StoreCounts countStore(const std::filesystem::path& store);

} // namespace ktostore
