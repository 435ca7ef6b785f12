// Locations set for this process, ahead of the data-source file, and the last open of each source.
#pragma once

#include "DataSources.h"

namespace kto {

// The location of `name` (empty: the main store): the one set for the process, else the file's.
KTO_STATUS resolveDataSource(const std::string& name, StoreLocation& out);
// `detail`: SQLite's or the server's own words on a failed open, or empty.
void noteOpenStatus(const std::string& name, KTO_STATUS status, std::string detail);

} // namespace kto
