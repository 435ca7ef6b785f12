#include "DataSources.h"

#include <ini.h>

#include <cstdlib>
#include <filesystem>

namespace kto {
namespace {

struct Lookup {
    const std::string* section;
    std::string location;
    bool found = false;
};

int onValue(void* user, const char* section, const char* key, const char* value) {
    auto& lookup = *static_cast<Lookup*>(user);
    if (*lookup.section == section && std::string_view(key) == "location") {
        lookup.location = value;
        lookup.found = true;
    }
    return 1;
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
    Lookup lookup{&section, {}, false};
    if (ini_parse(file.c_str(), onValue, &lookup) != 0 || !lookup.found) {
        return KTO_E_NO_SOURCE;
    }
    const auto colon = lookup.location.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == lookup.location.size()) {
        return KTO_E_NO_SOURCE;
    }
    out.scheme = lookup.location.substr(0, colon);
    out.target = lookup.location.substr(colon + 1);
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
