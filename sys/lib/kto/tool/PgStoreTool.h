// The store tool's reads (KtoStoreTool.h) of a PostgreSQL store. `conninfo` is the location's
// connection string (StoreLocation::target()).
#pragma once

#include "KtoStoreTool.h"

namespace kto::pg {

KTO_STATUS readStore(const std::string& conninfo,
                     const std::function<void(const tool::StoredEntry&)>& visit);
KTO_STATUS countStore(const std::string& conninfo, tool::StoreCounts& out);
// `shown`: what the problem lines call the store.
std::vector<std::string> checkStore(const std::string& conninfo, const std::string& shown);

} // namespace kto::pg
