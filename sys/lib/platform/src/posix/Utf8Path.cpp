/*
 * Passes names and arguments through byte for byte, taking them to be UTF-8 already, and leaves
 * the standard streams as they are.
 */
#include "Utf8Path.h"

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace platform

namespace platform {

void useBinaryStandardStreams() {}

} // namespace platform
