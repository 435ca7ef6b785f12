// Scratch space in the system's temporary folder, gone when its object ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace platform {

// A new, empty folder named PREFIX followed by six random characters; throws std::runtime_error
// when none can be made.
std::filesystem::path makeScratchFolder(const std::string& prefix);

// A file for reading and writing that no other program needs to see: its name is removed at once
// where the system allows it (so that it goes with the program, whatever happens), else when this
// object ends. Not open when no such file could be made.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& prefix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::fstream& stream() { return file_; }
    bool isOpen() const { return file_.is_open(); }

private:
    std::fstream file_;
    std::filesystem::path left_; // the name still to remove
};

} // namespace platform
