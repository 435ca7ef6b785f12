/*
 * Takes XDG_CONFIG_HOME, else .config under HOME; an empty variable counts as unset, and an empty
 * path means neither was set.
 */
#include "UserFolders.h"

#include <cstdlib>

namespace platform {

std::filesystem::path userConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

} // namespace platform
