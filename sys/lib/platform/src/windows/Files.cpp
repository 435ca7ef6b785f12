/*
 * Gives the Win32 form of the file questions and of the steps for writing and replacing a file.
 * Questions about a file's kind and identity go through a QueryHandle, which opens the file
 * without access to its data. The write steps use C runtime descriptors and report errno values;
 * replaceFile, which gets a Win32 error instead, translates it with errnoFrom so that errorText
 * can word both alike.
 */
#include "FileAccess.h"
#include "FileCalls.h"
#include "FileIdentity.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <system_error>

namespace platform {
namespace {

// A handle that only asks about the file: no access to its data, every kind of sharing, so it
// neither waits nor stands in anyone's way; a folder opens too.
class QueryHandle {
public:
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. A failed open leaves its
    // reason in GetLastError, to be read before any other call changes it.
    explicit QueryHandle(const std::filesystem::path& file)
        : handle_(::CreateFileW(file.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~QueryHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    // A copy would close the same handle twice.
    QueryHandle(const QueryHandle&) = delete;
    QueryHandle& operator=(const QueryHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Besides a plain missing file, names that cannot lead to one count as missing: bad syntax, an
// unknown drive, an unreachable network path.
bool missingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
           error == ERROR_INVALID_DRIVE;
}

// A file that another program holds open or locked comes out as EACCES, like one without
// permission; codes not listed become EIO.
int errnoFrom(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

} // namespace

std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
    const QueryHandle handle(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) {
        return std::nullopt;
    }
    // The high half is widened to 64 bits before the shift, as shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

FileFacts factsOf(const std::filesystem::path& file) {
    const QueryHandle handle(file);
    if (!handle.valid()) {
        const DWORD error = ::GetLastError();
        // Whatever is not clearly missing counts as denied, a sharing violation included, so an
        // existing file is not reported as absent.
        return {missingError(error) ? FileKind::Missing : FileKind::Denied, 0};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) {
        return {FileKind::Denied, 0};
    }
    // A folder on a disk also has the type FILE_TYPE_DISK, so the attribute is needed to tell it
    // from a file.
    const bool regular = ::GetFileType(handle.get()) == FILE_TYPE_DISK &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return {regular ? FileKind::Regular : FileKind::Other,
            (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow};
}

bool somethingAt(const std::filesystem::path& name) {
    // The attributes are those of a link itself, so a link whose target is gone still counts.
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool readable(const std::filesystem::path& file, bool& denied) {
    // Opening is the test, since it applies the access rules and the sharing modes of other
    // handles at once. A folder opens too, so it counts as readable.
    const HANDLE handle = ::CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A file held without sharing gives another error, so it is unreadable but not denied.
        denied = ::GetLastError() == ERROR_ACCESS_DENIED;
        return false;
    }
    ::CloseHandle(handle);
    denied = false;
    return true;
}

SmallFileRead readSmallFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                            std::string& text) {
    // Sharing everything lets others write, rename or delete the file during the read. The flag
    // lets a folder open, so that it is reported as not regular instead of unreadable.
    const HANDLE handle = ::CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return missingError(::GetLastError()) ? SmallFileRead::Missing : SmallFileRead::Unreadable;
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { ::CloseHandle(handle); }
    } closer{handle};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return SmallFileRead::Unreadable;
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return SmallFileRead::NotRegular;
    }
    if (((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) > maxBytes) {
        return SmallFileRead::TooLarge;
    }
    // One byte more than allowed is asked for, so a file that grew since is refused too.
    text.resize(static_cast<std::size_t>(maxBytes) + 1);
    std::size_t have = 0;
    while (have < text.size()) {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so each call asks for 1 MiB at most and the loop does the
        // rest.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - have, 1 << 20));
        if (!::ReadFile(handle, text.data() + have, want, &got, nullptr)) {
            return SmallFileRead::Unreadable;
        }
        if (got == 0) {
            break;
        }
        have += got;
    }
    // With maxBytes 10, have is 11 only if the file grew past the limit after its size was
    // checked.
    if (have > maxBytes) {
        return SmallFileRead::TooLarge;
    }
    text.resize(have);
    return SmallFileRead::Read;
}

// SQLite's Windows VFS opens by handle, not through this call, and no FIFO can stand at a
// file's name there: the check of the name before the open is all that is needed.
int openRegularWithoutWaiting(OpenCall open, const char* path, int flags, int mode, bool&) {
    return open(path, flags, mode);
}

namespace files {

// A file that cannot be queried gives the same empty Status as a missing one.
Status statusOf(const std::filesystem::path& file) {
    const FileFacts facts = factsOf(file);
    if (facts.kind == FileKind::Missing || facts.kind == FileKind::Denied) {
        return {};
    }
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The mode is made up from the read-only flag; if the attributes cannot be read, the file
    // counts as writable.
    return {true, facts.kind == FileKind::Regular, readOnly ? 0444u : 0666u};
}

int openForWriting(const std::filesystem::path& file, int& error) {
    // _O_BINARY keeps a newline from being written as two bytes, and _O_NOINHERIT keeps the
    // descriptor out of child processes.
    const int fd = ::_wopen(file.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    error = fd < 0 ? errno : 0;
    return fd;
}

int createNew(const std::filesystem::path& file, int& error) {
    const int fd = ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    error = fd < 0 ? errno : 0;
    return fd;
}

// Replaces the last six characters of the pattern, whatever they are, and tries up to 100 names.
// The caller's path changes only on success; when every name was taken, error stays EEXIST.
int createUnique(std::filesystem::path& pattern, int& error) {
    std::wstring name = pattern.native();
    const std::size_t base = name.size() >= 6 ? name.size() - 6 : 0;
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // The process id and a stack address set apart callers that start within the same tick.
    unsigned long long seed = ::GetTickCount64() ^ (std::uint64_t{::GetCurrentProcessId()} << 32) ^
                              reinterpret_cast<std::uintptr_t>(&name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = base; i < name.size(); ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of this kind of generator repeat after a few steps, so the higher ones
            // are used. The array's size counts its ending null; less 1, it leaves 36 characters
            // to choose from.
            name[i] = letters[(seed >> 33) % (sizeof letters / sizeof letters[0] - 1)];
        }
        // Creating the file is itself the test for a free name, so two callers cannot both get the
        // same one.
        const int fd = createNew(name, error);
        if (fd >= 0) {
            pattern = name;
            return fd;
        }
        // Another name would not help against a missing folder or a refused one, so only a taken
        // name leads to another try.
        if (error != EEXIST) {
            return -1;
        }
    }
    return -1;
}

long long writeSome(int fd, const char* data, std::size_t size, int& error) {
    // _write returns an int, so one call is held to 1 GiB, whose count still fits. Of 3 GiB at
    // most 1073741824 bytes go out, and the caller goes on from there.
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    const int written = ::_write(fd, data, chunk);
    error = written < 0 ? errno : 0;
    return written;
}

bool flushToDisk(int fd, int& error) {
    // A console or a pipe has nothing to flush to a disk.
    if (::_commit(fd) != 0 && errno != EBADF && errno != EINVAL) {
        error = errno;
        return false;
    }
    return true;
}

bool closeFile(int fd, int& error) {
    if (::_close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

void closeQuietly(int fd) noexcept {
    ::_close(fd);
}

// Windows keeps no permission bits but the read-only flag, which a replacement would keep from
// being replaced again; so the replacement is left writable.
void keepMode(int, unsigned) noexcept {}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, int& error) {
    // Without a flag that allows copying, a move to another volume fails instead of becoming a
    // copy that could stop halfway.
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = errnoFrom(::GetLastError());
        return false;
    }
    return true;
}

void removeFile(const NativeChar* file) noexcept {
    ::DeleteFileW(file);
}

// MOVEFILE_WRITE_THROUGH made the move last already.
void syncFolder(const std::filesystem::path&) noexcept {}

std::string errorText(int error) {
    // The codes are errno values, which the system category would read as Win32 errors here. Zero
    // becomes EIO, so that a failure is not worded as success.
    return std::generic_category().message(error != 0 ? error : EIO);
}

// The runtime's files and streams are opened without sharing deletion, so the name can be removed
// only after the close.
bool nameGoesWhileOpen() {
    return false;
}

} // namespace files
} // namespace platform
