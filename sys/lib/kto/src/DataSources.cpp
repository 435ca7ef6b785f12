#include "DataSources.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kto {
namespace {

constexpr std::string_view kSpace = " \t\r\f\v";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The whole text of the data-source file. It is opened without waiting and read only when it
// is a regular file of a sane size: a FIFO, a device or a huge file in its place fails at once.
// False with `problem` empty when the file is not there.
bool readSourceFile(const std::string& file, std::string& text, std::string& problem) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            problem = "cannot be read";
        }
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem = "cannot be read";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
        return false;
    }
    constexpr const char* kTooLarge = "larger than 1 MiB";
    if (static_cast<std::uint64_t>(info.st_size) > kMaxDataSourceFileBytes) {
        problem = kTooLarge;
        return false;
    }
    // One byte more than allowed is asked for, so a file that grew since is refused too.
    text.resize(kMaxDataSourceFileBytes + 1);
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            problem = "cannot be read";
            return false;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    if (have > kMaxDataSourceFileBytes) {
        problem = kTooLarge;
        return false;
    }
    text.resize(have);
    return true;
}

// The value of `key` in `[section]` of an INI text: `[section]` lines, `key = value` (or
// `key: value`) lines, `;` and `#` comment lines, `;` after a space starting a comment. Lines
// of any length; the last of repeated keys wins. False when a line is of no known form (then
// `problem` names it) or the key is not there.
bool readIniValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string& value, std::string& problem) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    bool found = false;
    std::string current;
    for (std::size_t lineNumber = 1; !text.empty(); ++lineNumber) {
        const std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        const auto malformed = [&] {
            problem = "line " + std::to_string(lineNumber) + " is of no known form";
            return false;
        };
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) {
                return malformed();
            }
            current = trimmed(line.substr(1, close - 1));
            continue;
        }
        const std::size_t separator = line.find_first_of("=:");
        if (separator == std::string_view::npos) {
            return malformed();
        }
        std::string_view entryValue = line.substr(separator + 1);
        for (std::size_t at = entryValue.find(';'); at != std::string_view::npos;
             at = entryValue.find(';', at + 1)) {
            if (at > 0 && kSpace.find(entryValue[at - 1]) != std::string_view::npos) {
                entryValue = entryValue.substr(0, at);
                break;
            }
        }
        if (current == section && trimmed(line.substr(0, separator)) == key) {
            value = trimmed(entryValue);
            found = true;
        }
    }
    return found;
}

} // namespace

std::string dataSourceFilePath() {
    if (const char* explicitFile = std::getenv("KTO_DATASOURCES"); explicitFile && *explicitFile) {
        return explicitFile;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return std::string(config) + "/kto/datasources.ini";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.config/kto/datasources.ini";
    }
    return {};
}

KTO_STATUS findDataSource(const std::string& name, StoreLocation& out, std::string& problem) {
    problem.clear();
    const std::string file = dataSourceFilePath();
    std::string text;
    if (file.empty() || !readSourceFile(file, text, problem)) {
        return KTO_E_NO_SOURCE;
    }
    const std::string section = name.empty() ? "main" : name;
    std::string location;
    if (!readIniValue(text, section, "location", location, problem)) {
        return KTO_E_NO_SOURCE;
    }
    std::error_code ignored;
    out = StoreLocation::parse(
        location,
        std::filesystem::absolute(std::filesystem::path(file), ignored).parent_path().string());
    // A location without a scheme or a target is none at all.
    return out.status() == KTO_E_BAD_ARGUMENT ? KTO_E_NO_SOURCE : KTO_OK;
}

} // namespace kto
