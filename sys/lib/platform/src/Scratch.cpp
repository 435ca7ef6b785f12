/*
 * Makes temporary folders and files in the system's temporary directory, with names that
 * createUnique finds free. A folder that cannot be made is an exception, while a scratch file that
 * cannot be made is just a stream that is not open, so the user of one has to check.
 */
#include "Scratch.h"

#include "FileCalls.h"

#include <stdexcept>

namespace platform {
std::filesystem::path makeScratchFolder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path name = temporary / (prefix + "XXXXXX");
            int failure = 0;
            const int fd = files::createUnique(name, failure);
            if (fd < 0) {
                break;
            }
            // The unique name is held by the file while the folder takes its place.
            files::closeQuietly(fd);
            // For a file ending in aB3xYz the folder ends in aB3xYz.d. If it cannot be made, the
            // next round tries another name.
            std::filesystem::path folder = name;
            folder += ".d";
            const bool made = std::filesystem::create_directory(folder, error);
            std::filesystem::remove(name, error);
            if (made) {
                return folder;
            }
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

ScratchFile::ScratchFile(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    std::filesystem::path name = folder / (prefix + "XXXXXX");
    int failure = 0;
    const int fd = files::createUnique(name, failure);
    if (fd < 0) {
        return;
    }
    file_.open(name, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    files::closeQuietly(fd);
    if (files::nameGoesWhileOpen()) {
        std::filesystem::remove(name, error);
    } else {
        left_ = name;
    }
    // A failed open sets failbit; clearing it leaves the same closed stream as the early returns
    // do.
    if (!file_.is_open()) {
        file_.clear();
    }
}

ScratchFile::~ScratchFile() {
    if (!left_.empty()) {
        // Closed first, because this branch is for platforms where an open file keeps its name.
        file_.close();
        std::error_code ignored;
        std::filesystem::remove(left_, ignored);
    }
}

} // namespace platform
