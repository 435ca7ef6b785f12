#include "AtomicFile.h"

#include "EndingSignals.h"
#include "FileCalls.h"
#include "FileIdentity.h"
#include "Process.h"
#include "Utf8Path.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

namespace platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& target, int error) {
    throw FileWriteError(FileWriteError::Reason::Failed,
                         "cannot write " + target + ": " + files::errorText(error));
}

// The name with every link in the part that exists resolved, for a file that may not exist yet.
fs::path resolvedName(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) {
        return file.lexically_normal();
    }
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

std::string randomSuffix() {
    thread_local std::mt19937_64 random(
        std::random_device{}() ^ static_cast<std::uint64_t>(currentProcessId()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(8, ' ');
    for (char& c : suffix) {
        c = letters[random() % (sizeof letters - 1)];
    }
    return suffix;
}

// Writes into a descriptor through a buffer of its own; the first failed write is kept, and every
// later one fails too.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }
    bool drain() {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        setp(buffer_, buffer_ + sizeof buffer_);
        return writeAll(buffer_, size);
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::size_t size = static_cast<std::size_t>(count);
        if (size > static_cast<std::size_t>(epptr() - pptr())) {
            if (!drain()) {
                return 0;
            }
            if (size >= sizeof buffer_) {
                return writeAll(text, size) ? count : 0;
            }
        }
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(size));
        return count;
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool writeAll(const char* data, std::size_t size) {
        if (error_ != 0) {
            return false;
        }
        while (size > 0) {
            int error = 0;
            const long long written = files::writeSome(fd_, data, size, error);
            if (written <= 0) {
                error_ = written < 0 && error != 0 ? error : EIO;
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    int fd_;
    int error_ = 0;
    char buffer_[1 << 16];
};

} // namespace

// A database reached through a link keeps its journal beside the file the link names, or beside
// the link: both count.
void refuseWritingOver(const fs::path& target, const std::vector<fs::path>& inputs) {
    const std::optional<FileIdentity> targetIdentity = identityOf(target);
    const fs::path targetName = resolvedName(target);
    for (const fs::path& input : inputs) {
        for (const fs::path& base : {input, resolvedName(input)}) {
            for (const char* side : {"", "-journal", "-wal", "-shm"}) {
                fs::path file = base;
                file += side;
                const std::optional<FileIdentity> identity = identityOf(file);
                if (!(targetIdentity && identity && *targetIdentity == *identity) &&
                    resolvedName(file) != targetName) {
                    continue;
                }
                throw FileWriteError(
                    FileWriteError::Reason::Refused,
                    *side == '\0'
                        ? "will not write over " + utf8FromPath(target) + ": it is being read"
                        : "will not write " + utf8FromPath(target) + ": it belongs to " +
                              utf8FromPath(input) + ", which is being read");
            }
        }
    }
}

namespace {

// "<pid>-<8 letters>", maybe with a suffix ("-journal") after it: the rest of a temporary
// file's name after ".NAME.", and the process that made it.
long writerOfTemporary(const std::string& rest) {
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash ||
        rest.size() < dash + 9) {
        return 0;
    }
    const std::string after = rest.substr(dash + 9);
    if (!after.empty() && (after[0] != '-' || after.find_first_not_of("abcdefghijklmnopqrstuvwxyz",
                                                                      1) != std::string::npos)) {
        return 0;
    }
    return std::strtol(rest.c_str(), nullptr, 10);
}

// Removes the temporary files that writers of `target` left when they were killed past any
// handler: named as this code names them, owned by this user, of a process that is gone.
void removeLeftovers(const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const long pid = writerOfTemporary(name.substr(prefix.size()));
        if (pid <= 0 || !regularFileOwnedByUser(it->path())) {
            continue;
        }
        if (processIsGone(pid)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

} // namespace

struct AtomicFile::State {
    std::string shown;  // the target as given, for messages
    fs::path target;    // the file that is replaced, a link resolved
    fs::path temporary; // empty when the target is written as it is
    RemovedIfEnded pending;
    fs::path alongside; // a file its writer makes beside the temporary one, if any
    RemovedIfEnded pendingAlongside;
    int fd = -1;
    std::unique_ptr<FileBuffer> buffer;
    std::ostream stream{nullptr};
    bool committed = false;

    ~State() {
        if (fd >= 0) {
            files::closeQuietly(fd);
        }
        if (!committed && !temporary.empty()) {
            files::removeFile(temporary.c_str());
        }
        if (!committed && !alongside.empty()) {
            files::removeFile(alongside.c_str());
        }
    }

    void makeTemporary(const files::Status& existing) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        fs::path::string_type name = target.filename().native();
        name.resize(std::min<std::size_t>(name.size(), 200)); // room for the rest in a name
        // The writer's process in the name tells a later writer what a killed one left.
        const fs::path prefix = fs::path(".").concat(name).concat(".");
        removeLeftovers(folder, utf8FromPath(prefix));
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = folder / fs::path(prefix)
                                     .concat(std::to_string(currentProcessId()))
                                     .concat("-")
                                     .concat(randomSuffix());
            // Held before it exists: a signal between the two would otherwise leave it behind.
            pending.hold(temporary.c_str());
            int error = 0;
            fd = files::createNew(temporary, error);
            if (fd >= 0) {
                break;
            }
            pending.release();
            temporary.clear();
            if (error != EEXIST) {
                fail(shown, error);
            }
        }
        if (fd < 0) {
            fail(shown, EEXIST);
        }
        if (existing.exists) {
            files::keepMode(fd, existing.mode); // the replacement keeps the file's mode
        }
    }
};

AtomicFile::AtomicFile(const fs::path& target, const std::vector<fs::path>& inputs)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.shown = utf8FromPath(target);
    refuseWritingOver(target, inputs);
    const files::Status status = files::statusOf(target);
    if (status.exists && !status.regular) {
        int error = 0;
        s.fd = files::openForWriting(target, error);
        if (s.fd < 0) {
            fail(s.shown, error);
        }
    } else {
        std::error_code ec;
        s.target = status.exists ? fs::canonical(target, ec) : target;
        if (ec) {
            s.target = target;
        }
        s.makeTemporary(status);
    }
    s.buffer = std::make_unique<FileBuffer>(s.fd);
    s.stream.rdbuf(s.buffer.get());
}

AtomicFile::~AtomicFile() = default;

std::ostream& AtomicFile::stream() {
    return state_->stream;
}

std::string AtomicFile::failure() const {
    const int error = state_->buffer->error();
    return error == 0 ? std::string()
                      : "cannot write " + state_->shown + ": " + files::errorText(error);
}

void AtomicFile::commit() {
    State& s = *state_;
    if (s.committed) {
        return;
    }
    if (!s.buffer->drain() || !s.stream) {
        fail(s.shown, s.buffer->error());
    }
    int error = 0;
    if (!s.temporary.empty() && !files::flushToDisk(s.fd, error)) {
        fail(s.shown, error);
    }
    const int fd = s.fd;
    s.fd = -1;
    if (!files::closeFile(fd, error)) {
        fail(s.shown, error);
    }
    if (s.temporary.empty()) {
        s.committed = true;
        return;
    }
    if (!files::replaceFile(s.temporary, s.target, error)) {
        fail(s.shown, error);
    }
    s.committed = true;
    s.pending.release();
    s.pendingAlongside.release();
    if (!s.alongside.empty()) {
        files::removeFile(s.alongside.c_str()); // what its writer left of it belongs to no file now
    }
    files::syncFolder(s.target.has_parent_path() ? s.target.parent_path() : fs::path("."));
}

fs::path AtomicFile::temporaryPath() const {
    return state_->temporary;
}

void AtomicFile::removeAlongside(const std::string& suffix) {
    State& s = *state_;
    if (s.temporary.empty() || s.committed) {
        return;
    }
    s.pendingAlongside.release();
    s.alongside = fs::path(s.temporary).concat(suffix);
    s.pendingAlongside.hold(s.alongside.c_str());
}

void writeFileAtomically(const fs::path& target, const std::function<void(std::ostream&)>& write,
                         const std::vector<fs::path>& inputs) {
    AtomicFile file(target, inputs);
    try {
        write(file.stream());
    } catch (...) {
        if (const std::string failure = file.failure(); !failure.empty()) {
            throw FileWriteError(FileWriteError::Reason::Failed, failure);
        }
        throw;
    }
    file.commit();
}

} // namespace platform
