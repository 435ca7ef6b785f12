// The store tool's reads (KtoStoreTool.h) of a PostgreSQL store. `conninfo` is the location
// after "postgresql:".
#pragma once

#include "KtoStoreTool.h"

namespace kto::pg {

KTO_STATUS readStore(const std::string& conninfo,
                     const std::function<void(const tool::StoredEntry&)>& visit);
KTO_STATUS countStore(const std::string& conninfo, tool::StoreCounts& out);
std::vector<std::string> checkStore(const std::string& conninfo);

} // namespace kto::pg
