#include "DataSources.h"

#include "FileAccess.h"
#include "UserFolders.h"
#include "Utf8Path.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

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
    switch (platform::readSmallFile(platform::pathFromUtf8(file), kMaxDataSourceFileBytes, text)) {
    case platform::SmallFileRead::Read:
        return true;
    case platform::SmallFileRead::Missing:
        return false;
    case platform::SmallFileRead::Unreadable:
        problem = "cannot be read";
        return false;
    case platform::SmallFileRead::NotRegular:
        problem = "not a regular file";
        return false;
    case platform::SmallFileRead::TooLarge:
        problem = "larger than 1 MiB";
        return false;
    }
    return false;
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
    const std::filesystem::path folder = platform::userConfigFolder();
    return folder.empty() ? std::string()
                          : platform::utf8FromPath(folder / "kto" / "datasources.ini");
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
        platform::utf8FromPath(
            std::filesystem::absolute(platform::pathFromUtf8(file), ignored).parent_path()));
    // A location without a scheme or a target is none at all.
    return out.status() == KTO_E_BAD_ARGUMENT ? KTO_E_NO_SOURCE : KTO_OK;
}

} // namespace kto
