// Paths and UTF-8 text. The programs keep text as UTF-8; a path on Windows is UTF-16, and a
// narrow string there would pass through the ANSI code page, losing every character outside it
// (a store in C:\Users\Zoë\Stores would not open). These are the only conversions between the two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

// The program's arguments as UTF-8, the program's name first: on Windows from the wide command
// line, here as they came.
std::vector<std::string> utf8Arguments(int argc, char** argv);

} // namespace platform
