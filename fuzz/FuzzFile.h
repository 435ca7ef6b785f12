// A scratch file that the fuzz targets write each input into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

// A private folder for this process, made once; the targets never remove what they put there
// between inputs, only overwrite it.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string pattern = "/tmp/tarnel-fuzz-XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    }();
    return folder;
}

inline bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace fuzz
