// Files written whole or not at all. A file is written into a temporary file beside its target
// and moved over the target once complete, so a reader of the target sees the old file or the
// new one, never a part of either: a failed write, an abandoned one, or SIGINT, SIGTERM or SIGHUP
// (unless the program handles them itself; on Windows Ctrl+C, Ctrl+Break and the console's
// closing) removes the temporary file and leaves the target as it was. A file being read is never
// written over. The move is rename() here and MoveFileExW, replacing, on Windows (FileCalls.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class FileWriteError : public std::runtime_error {
public:
    enum class Reason {
        Refused, // the target is a file being read; nothing was written
        Failed,  // a create, write, flush or move failed, said with the system's reason
    };
    FileWriteError(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Throws Refused when writing `target` would write over one of `inputs` (the same file by its
// identity, FileIdentity.h, through any link) or over a file a database keeps beside one
// (NAME-journal, NAME-wal, NAME-shm), whether that exists yet or not.
void refuseWritingOver(const std::filesystem::path& target,
                       const std::vector<std::filesystem::path>& inputs);

// One file being written. The stream writes into the temporary file; commit() moves it over the
// target. A target that exists and is no regular file (a terminal, a pipe, /dev/null) holds
// nothing to keep and is written as it is; a symbolic link is followed, so the file it names is
// replaced and the link stays.
class AtomicFile {
public:
    // Refuses a target that refuseWritingOver refuses, and throws Failed when no temporary file
    // can be made beside the target.
    explicit AtomicFile(const std::filesystem::path& target,
                        const std::vector<std::filesystem::path>& inputs = {});
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Goes bad at the first failed write; failure() then says why.
    std::ostream& stream();
    // "cannot write TARGET: why" once a write has failed, else empty.
    std::string failure() const;
    // Flushes the file to the disk and moves it over the target; on any failure throws Failed,
    // and the temporary file is gone and the target as it was.
    void commit();

    // For a writer that opens the temporary file by its name (a database): the file written
    // until commit(); empty when the target is written as it is.
    std::filesystem::path temporaryPath() const;
    // A file that writer makes beside the temporary one, named by adding `suffix` (a database's
    // journal): it is removed with the temporary file, by a signal too, unless committed.
    void removeAlongside(const std::string& suffix);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The one way a tool or the window writes a file: `write` fills it, and the target becomes what
// it wrote only when all of it was written. What `write` throws passes on after the temporary
// file is removed, as a Failed FileWriteError when a failed write was its cause.
void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(std::ostream&)>& write,
                         const std::vector<std::filesystem::path>& inputs = {});

} // namespace platform
