// Where a user's settings live: %APPDATA% on Windows, $XDG_CONFIG_HOME (else ~/.config) here.
#pragma once

#include <filesystem>

namespace platform {

// Empty when the system names no such folder.
std::filesystem::path userConfigFolder();

} // namespace platform
