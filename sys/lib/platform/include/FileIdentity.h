// Which file a name reaches, through any link: the same file has the same identity under every
// name. Device and inode here; volume serial number and file index on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && file == other.file;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// Nothing when the file is not there or cannot be looked at.
std::optional<FileIdentity> identityOf(const std::filesystem::path& file);

} // namespace platform
