// Where each data source lives: the data-source file and its `location = scheme:target` lines.
#pragma once

#include "KtoSystem.h"

#include <string>

namespace kto {

struct DataSourceLocation {
    std::string scheme; // "sqlite"
    std::string target; // for sqlite, an absolute or file-relative path, made absolute here
};

// The data-source file in force: $KTO_DATASOURCES, else $XDG_CONFIG_HOME/kto/datasources.ini,
// else ~/.config/kto/datasources.ini. Empty when none can be named.
std::string dataSourceFilePath();

// Finds the section `name` (the empty name is "main") in the data-source file.
KTO_STATUS findDataSource(const std::string& name, DataSourceLocation& out);

} // namespace kto
