// Looking at a file before a program opens it, and reading a small one, without ever waiting: a
// FIFO, a device or a folder where a file is expected fails at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

enum class FileKind {
    Missing, // nothing there, or a folder on the way is missing
    Denied,  // the system refuses to say
    Regular,
    Other, // a folder, a FIFO, a device, a socket
};

struct FileFacts {
    FileKind kind = FileKind::Missing;
    std::uint64_t size = 0;
};

// What the name reaches, links followed.
FileFacts factsOf(const std::filesystem::path& file);
// Whether anything at all is at the name, a dangling link included.
bool somethingAt(const std::filesystem::path& name);
// Whether this user may read the file; false also when it is not there.
bool readable(const std::filesystem::path& file, bool& denied);

enum class SmallFileRead { Read, Missing, Unreadable, NotRegular, TooLarge };

// The whole of a regular file of at most `maxBytes` into `text`, opened without waiting.
SmallFileRead readSmallFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                            std::string& text);

// The system's open(), given, for a store's main file: opened without waiting and kept only
// when it is a regular file, else -1 with `notRegular` set. Where the system opens no files by
// descriptor this is `open` itself.
using OpenCall = int (*)(const char*, int, int);
int openRegularWithoutWaiting(OpenCall open, const char* path, int flags, int mode,
                              bool& notRegular);

} // namespace platform
