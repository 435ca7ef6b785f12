// Where each data source lives: the data-source file and its `location = scheme:target` lines.
#pragma once

#include "KtoLocation.h"
#include "KtoSystem.h"

#include <cstddef>
#include <string>

namespace kto {

// The largest data-source file read: a few sections of one line each need far less.
inline constexpr std::size_t kMaxDataSourceFileBytes = std::size_t{1} << 20;

// The data-source file in force: $KTO_DATASOURCES, else $XDG_CONFIG_HOME/kto/datasources.ini,
// else ~/.config/kto/datasources.ini (%APPDATA%\kto\datasources.ini on Windows). Empty when
// none can be named.
std::string dataSourceFilePath();

// Finds the section `name` (the empty name is "main") in the data-source file; its location's
// sqlite path is taken from the file's folder. KTO_E_NO_SOURCE when there is none; `problem`
// then says why, where the file itself is at fault ("not a regular file", "larger than 1 MiB",
// "cannot be read", "line 3 is of no known form"), and is empty otherwise.
KTO_STATUS findDataSource(const std::string& name, StoreLocation& out, std::string& problem);

} // namespace kto
