// The system's file calls that the file writers make, by descriptor, each failure given as an
// errno value. Names are paths, so that no name passes through a narrow code page.
#pragma once

#include "EndingSignals.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform::files {

struct Status {
    bool exists = false;
    bool regular = false;
    unsigned mode = 0; // the permission bits, where the system has them
};

// Links followed.
Status statusOf(const std::filesystem::path& file);
// An existing file that is no regular one (a terminal, a pipe, a device), for writing; -1 on
// failure.
int openForWriting(const std::filesystem::path& file, int& error);
// A new file that must not exist yet, with the user's default mode for new files; -1 on failure.
int createNew(const std::filesystem::path& file, int& error);
// A new file named `pattern` with its six trailing X replaced to make it unique; -1 on failure.
int createUnique(std::filesystem::path& pattern, int& error);
long long writeSome(int fd, const char* data, std::size_t size, int& error);
bool flushToDisk(int fd, int& error);
bool closeFile(int fd, int& error);
void closeQuietly(int fd) noexcept;
void keepMode(int fd, unsigned mode) noexcept;
// Moves `from` over `to`, which may exist: one step that a reader of `to` sees whole or not at all.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, int& error);
// Safe in a signal handler or a console handler.
void removeFile(const NativeChar* file) noexcept;
// Makes a move into the folder last, where the system can.
void syncFolder(const std::filesystem::path& folder) noexcept;
std::string errorText(int error);
// Whether an open file's name can be removed while it stays open (not on Windows, where the name
// stays until the last handle closes).
bool nameGoesWhileOpen();

} // namespace platform::files
