/*
 * Asks the shell first and the environment only if that gives nothing; an empty path means both
 * failed.
 */
#include "UserFolders.h"

#include <windows.h>

#include <shlobj.h>

namespace platform {

// The roaming application-data folder, where %APPDATA% points.
std::filesystem::path userConfigFolder() {
    // The shell allocates this string, so it is copied into the path before CoTaskMemFree releases
    // it.
    PWSTR folder = nullptr;
    std::filesystem::path found;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) ==
        S_OK) {
        found = folder;
    }
    ::CoTaskMemFree(folder);
    if (found.empty()) {
        if (const wchar_t* appData = ::_wgetenv(L"APPDATA"); appData && *appData) {
            found = appData;
        }
    }
    return found;
}

} // namespace platform
