// Synthetic stores of realistic shape, the same for the same seed and size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace ktostore {

struct GenerateOptions {
    std::uint64_t entries = 1000;
    std::uint64_t seed = 1;
    bool overwrite = false;
    // Called now and then with the number of entries written so far.
    std::function<void(std::uint64_t)> progress;
};

inline constexpr std::uint64_t kMaxGeneratedEntries = 10'000'000;

void generateStore(const std::filesystem::path& out, const GenerateOptions& options);

} // namespace ktostore
