#include "DataSources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

// The value of `key` in `[section]` of an INI file: `[section]` lines, `key = value` (or
// `key: value`) lines, `;` and `#` comment lines, `;` after a space starting a comment. Lines
// of any length; the last of repeated keys wins. False when the file cannot be read, has a line
// of no known form, or lacks the key.
bool readIniValue(const std::string& file, std::string_view section, std::string_view key,
                  std::string& value) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    bool found = false;
    std::string current;
    std::string line;
    for (bool firstLine = true; std::getline(in, line); firstLine = false) {
        std::string_view text = line;
        if (firstLine && text.substr(0, 3) == "\xEF\xBB\xBF") {
            text.remove_prefix(3);
        }
        text = trimmed(text);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            const std::size_t close = text.find(']');
            if (close == std::string_view::npos) {
                return false;
            }
            current = trimmed(text.substr(1, close - 1));
            continue;
        }
        const std::size_t separator = text.find_first_of("=:");
        if (separator == std::string_view::npos) {
            return false;
        }
        std::string_view entryValue = text.substr(separator + 1);
        for (std::size_t at = entryValue.find(';'); at != std::string_view::npos;
             at = entryValue.find(';', at + 1)) {
            if (at > 0 && kSpace.find(entryValue[at - 1]) != std::string_view::npos) {
                entryValue = entryValue.substr(0, at);
                break;
            }
        }
        if (current == section && trimmed(text.substr(0, separator)) == key) {
            value = trimmed(entryValue);
            found = true;
        }
    }
    return found && !in.bad();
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

KTO_STATUS findDataSource(const std::string& name, DataSourceLocation& out) {
    const std::string file = dataSourceFilePath();
    if (file.empty()) {
        return KTO_E_NO_SOURCE;
    }
    const std::string section = name.empty() ? "main" : name;
    std::string location;
    if (!readIniValue(file, section, "location", location)) {
        return KTO_E_NO_SOURCE;
    }
    const auto colon = location.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == location.size()) {
        return KTO_E_NO_SOURCE;
    }
    out.scheme = location.substr(0, colon);
    out.target = location.substr(colon + 1);
    if (out.scheme == "sqlite") {
        std::error_code ignored;
        std::filesystem::path path(out.target);
        if (path.is_relative()) {
            path = std::filesystem::absolute(std::filesystem::path(file), ignored).parent_path() /
                   path;
        }
        out.target = path.lexically_normal().string();
    }
    return KTO_OK;
}

} // namespace kto
