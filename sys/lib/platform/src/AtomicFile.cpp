#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Temporary files being written now, for the signal handler to remove: a slot holds a name for
// as long as it is set, and the name lives at least that long.
constexpr std::size_t kPendingSlots = 32;
std::atomic<const char*> pendingFiles[kPendingSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: remove what is half-written, then die of the same signal.
extern "C" void removePendingFilesAndDie(int signal) {
    for (std::atomic<const char*>& slot : pendingFiles) {
        if (const char* file = slot.load()) {
            ::unlink(file);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Catches the catchable signals that end a program, unless it handles them itself.
void cleanUpOnSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : kCleanedSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                (current.sa_flags & SA_SIGINFO) == 0) {
                struct sigaction action {};
                action.sa_handler = removePendingFilesAndDie;
                sigemptyset(&action.sa_mask);
                ::sigaction(signal, &action, nullptr);
            }
        }
    });
}

// A name the signal handler removes while this object holds it.
class PendingName {
public:
    PendingName() = default;
    ~PendingName() { release(); }
    PendingName(const PendingName&) = delete;
    PendingName& operator=(const PendingName&) = delete;

    void hold(const char* name) {
        cleanUpOnSignals();
        for (std::atomic<const char*>& slot : pendingFiles) {
            const char* expected = nullptr;
            if (slot.compare_exchange_strong(expected, name)) {
                slot_ = &slot;
                return;
            }
        }
    }
    void release() noexcept {
        if (slot_ != nullptr) {
            slot_->store(nullptr);
            slot_ = nullptr;
        }
    }

private:
    std::atomic<const char*>* slot_ = nullptr;
};

[[noreturn]] void fail(const std::string& target, int error) {
    throw FileWriteError(FileWriteError::Reason::Failed,
                         "cannot write " + target + ": " +
                             std::system_category().message(error != 0 ? error : EIO));
}

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity& other) const {
        return device == other.device && inode == other.inode;
    }
};

std::optional<Identity> identityOf(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Identity{info.st_dev, info.st_ino};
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
        std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) ^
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
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                error_ = written < 0 ? errno : EIO;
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
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const long pid = writerOfTemporary(name.substr(prefix.size()));
        struct stat info {};
        if (pid <= 0 || ::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// Makes the move itself last; a folder that cannot say so has done what it can.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// A database reached through a link keeps its journal beside the file the link names, or beside
// the link: both count.
void refuseWritingOver(const fs::path& target, const std::vector<fs::path>& inputs) {
    const std::optional<Identity> targetIdentity = identityOf(target);
    const fs::path targetName = resolvedName(target);
    for (const fs::path& input : inputs) {
        for (const fs::path& base : {input, resolvedName(input)}) {
            for (const char* side : {"", "-journal", "-wal", "-shm"}) {
                fs::path file = base;
                file += side;
                const std::optional<Identity> identity = identityOf(file);
                if (!(targetIdentity && identity && *targetIdentity == *identity) &&
                    resolvedName(file) != targetName) {
                    continue;
                }
                throw FileWriteError(
                    FileWriteError::Reason::Refused,
                    *side == '\0' ? "will not write over " + target.string() + ": it is being read"
                                  : "will not write " + target.string() + ": it belongs to " +
                                        input.string() + ", which is being read");
            }
        }
    }
}

struct AtomicFile::State {
    std::string shown;     // the target as given, for messages
    fs::path target;       // the file that is replaced, a link resolved
    std::string temporary; // empty when the target is written as it is
    PendingName pending;
    std::string alongside; // a file its writer makes beside the temporary one, if any
    PendingName pendingAlongside;
    int fd = -1;
    std::unique_ptr<FileBuffer> buffer;
    std::ostream stream{nullptr};
    bool committed = false;

    ~State() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!committed && !temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        if (!committed && !alongside.empty()) {
            ::unlink(alongside.c_str());
        }
    }

    void makeTemporary(const struct stat* existing) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::string name = target.filename().string();
        name.resize(std::min<std::size_t>(name.size(), 200)); // room for the rest in a name
        // The writer's process in the name tells a later writer what a killed one left.
        const std::string prefix = "." + name + ".";
        removeLeftovers(folder, prefix);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary =
                (folder / (prefix + std::to_string(::getpid()) + "-" + randomSuffix())).string();
            // Held before it exists: a signal between the two would otherwise leave it behind.
            pending.hold(temporary.c_str());
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                break;
            }
            const int error = errno;
            pending.release();
            temporary.clear();
            if (error != EEXIST) {
                fail(shown, error);
            }
        }
        if (fd < 0) {
            fail(shown, EEXIST);
        }
        if (existing != nullptr) {
            ::fchmod(fd, existing->st_mode & 07777); // the replacement keeps the file's mode
        }
    }
};

AtomicFile::AtomicFile(const fs::path& target, const std::vector<fs::path>& inputs)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.shown = target.string();
    refuseWritingOver(target, inputs);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        s.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (s.fd < 0) {
            fail(s.shown, errno);
        }
    } else {
        std::error_code ec;
        s.target = exists ? fs::canonical(target, ec) : target;
        if (ec) {
            s.target = target;
        }
        s.makeTemporary(exists ? &info : nullptr);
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
    return error == 0
               ? std::string()
               : "cannot write " + state_->shown + ": " + std::system_category().message(error);
}

void AtomicFile::commit() {
    State& s = *state_;
    if (s.committed) {
        return;
    }
    if (!s.buffer->drain() || !s.stream) {
        fail(s.shown, s.buffer->error());
    }
    if (!s.temporary.empty() && ::fsync(s.fd) != 0 && errno != EINVAL) {
        fail(s.shown, errno);
    }
    const int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail(s.shown, errno);
    }
    if (s.temporary.empty()) {
        s.committed = true;
        return;
    }
    if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
        fail(s.shown, errno);
    }
    s.committed = true;
    s.pending.release();
    s.pendingAlongside.release();
    if (!s.alongside.empty()) {
        ::unlink(s.alongside.c_str()); // whatever its writer left of it belongs to no file now
    }
    syncFolder(s.target.has_parent_path() ? s.target.parent_path() : fs::path("."));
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
    s.alongside = s.temporary + suffix;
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
