// This process and others, as the tools that leave files named by process see them.
#pragma once

#include <filesystem>

namespace platform {

long currentProcessId();
// True only when no process of that number runs now.
bool processIsGone(long processId);
// A regular file (not a link) that this user owns; on Windows every regular file counts, as a
// user's folders are their own.
bool regularFileOwnedByUser(const std::filesystem::path& file);

} // namespace platform
