/*
 * Answers questions about files by name and supplies the separate steps of writing and replacing
 * one, over POSIX calls. The questions turn a failure into an answer such as nullopt, a kind or
 * false, while most of the write steps hand errno back through an int that errorText can put into
 * words. To replace a file so that it lasts through a crash, the new data is written, flushed and
 * closed before replaceFile moves the name, and syncFolder comes after that.
 */
#include "FileAccess.h"
#include "FileCalls.h"
#include "FileIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

// Device and inode together tell one file from another. stat follows links, so a hard link and a
// symbolic link both give the identity of the file itself.
std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

FileFacts factsOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        // Only EACCES counts as denied; other failures, a loop of links among them, count as
        // missing.
        return {errno == EACCES ? FileKind::Denied : FileKind::Missing, 0};
    }
    return {S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other,
            static_cast<std::uint64_t>(info.st_size)};
}

bool somethingAt(const std::filesystem::path& name) {
    struct stat info {};
    // lstat does not follow a link, so a link to nothing still counts as something.
    return ::lstat(name.c_str(), &info) == 0;
}

bool readable(const std::filesystem::path& file, bool& denied) {
    const bool can = ::access(file.c_str(), R_OK) == 0;
    denied = !can && errno == EACCES;
    return can;
}

SmallFileRead readSmallFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                            std::string& text) {
    // O_NONBLOCK lets the open of a FIFO return without a writer, so the check below can turn it
    // away instead of hanging here.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? SmallFileRead::Missing
                                                   : SmallFileRead::Unreadable;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asked of the descriptor, not the name, so the file checked is the file read even if the name
    // moves meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return SmallFileRead::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        return SmallFileRead::NotRegular;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        return SmallFileRead::TooLarge;
    }
    // One byte more than allowed is asked for, so a file that grew since is refused too.
    text.resize(static_cast<std::size_t>(maxBytes) + 1);
    std::size_t have = 0;
    // A read may give less than asked, so it goes on to the end of the file or of the buffer. With
    // maxBytes 10 the buffer holds 11: ten bytes and then 0 is a file that fits, an eleventh byte
    // makes it too large.
    while (have < text.size()) {
        const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return SmallFileRead::Unreadable;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    if (have > maxBytes) {
        return SmallFileRead::TooLarge;
    }
    text.resize(have);
    return SmallFileRead::Read;
}

// Sets notRegular only when it turns a file away and otherwise leaves it alone, so the caller sets
// it to false first.
int openRegularWithoutWaiting(OpenCall open, const char* path, int flags, int mode,
                              bool& notRegular) {
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        return fd;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        notRegular = true;
        // Set after the close, which may change errno.
        errno = ENXIO;
        return -1;
    }
    // Only the open had to be kept from waiting; the flag is taken off again for the reads and
    // writes that follow.
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags != -1) {
        ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    }
    return fd;
}

namespace files {

Status statusOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return {};
    }
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640
    // becomes 0640.
    return {true, S_ISREG(info.st_mode), static_cast<unsigned>(info.st_mode & 07777)};
}

int openForWriting(const std::filesystem::path& file, int& error) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    error = fd < 0 ? errno : 0;
    return fd;
}

int createNew(const std::filesystem::path& file, int& error) {
    // O_EXCL makes a taken name fail with EEXIST, even if it is a link to nothing.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = fd < 0 ? errno : 0;
    return fd;
}

// The pattern has to end in six X characters, which mkstemp replaces in the copy; the caller's
// path changes only on success. With a umask of 022 the file ends up with mode 0644.
int createUnique(std::filesystem::path& pattern, int& error) {
    std::string name = pattern.string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = errno;
        return fd;
    }
    error = 0;
    pattern = name;
    // mkstemp makes the file private; it gets the usual mode for new files instead.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

// May write less than size, so the caller goes on from the count returned; -1 means failure. Only
// an interrupted call is repeated here.
long long writeSome(int fd, const char* data, std::size_t size, int& error) {
    for (;;) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        error = written < 0 ? errno : 0;
        return written;
    }
}

bool flushToDisk(int fd, int& error) {
    // A file that cannot be synced (a pipe, some file systems) has done what it can.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
        return false;
    }
    return true;
}

bool closeFile(int fd, int& error) {
    // After EINTR the descriptor is already released on Linux, and closing it again could hit one
    // that another thread has just opened.
    if (::close(fd) != 0 && errno != EINTR) {
        error = errno;
        return false;
    }
    return true;
}

void closeQuietly(int fd) noexcept {
    ::close(fd);
}

void keepMode(int fd, unsigned mode) noexcept {
    ::fchmod(fd, static_cast<mode_t>(mode));
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, int& error) {
    // Within one file system rename swaps the name in one step, so readers see the old file or the
    // new one. Across file systems it fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

void removeFile(const NativeChar* file) noexcept {
    ::unlink(file);
}

// A rename is a change to the folder, so the folder itself is synced to make it last. Failures are
// ignored.
void syncFolder(const std::filesystem::path& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string errorText(int error) {
    // Zero would be worded as success, so a failure without a code reads as an I/O error.
    return std::system_category().message(error != 0 ? error : EIO);
}

// Unlinking takes only the name; the data stays until the last descriptor is closed.
bool nameGoesWhileOpen() {
    return true;
}

} // namespace files
} // namespace platform
