/*
 * Converts between UTF-8, which the program uses for text, and the UTF-16 of Windows paths and
 * command lines. The arguments are taken from the system's own command line, because argv has been
 * through the ANSI code page and may have lost characters.
 */
#include "Utf8Path.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {
namespace {

std::wstring wideFromUtf8(std::string_view text) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    // The first call only measures and the second fills. The length is passed, so no ending null
    // is counted: the two bytes of an e with an acute accent give size 1.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                          nullptr, nullptr);
    return text;
}

} // namespace

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(wideFromUtf8(text));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return utf8FromWide(path.native());
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the system's split does not match argc, the arguments given to main are kept, so that
    // count and contents agree.
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) {
            ::LocalFree(wide);
        }
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8FromWide(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace platform {

// In text mode the runtime would write each newline as two bytes and end input at a Ctrl-Z, which
// spoils data passed through a pipe.
void useBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

} // namespace platform
