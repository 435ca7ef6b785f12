// The store tool's commands on a PostgreSQL store (a location "postgresql:CONNINFO").
#pragma once

#include "Generator.h"
#include "KtoStoreTool.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ktostore {

inline constexpr std::string_view kPostgresScheme = "postgresql:";

// True for a "postgresql:" location; anything else names a store file.
bool isPostgresLocation(std::string_view store);

// As importStore, exportStore, checkStore, countStore and generateStore, on the location's
// store. Import and generate write into a new schema and swap it in whole.
std::size_t importPostgres(std::istream& in, const std::string& location, bool overwrite);
std::size_t exportPostgres(const std::string& location, std::ostream& out);
std::vector<std::string> checkPostgres(const std::string& location);
kto::tool::StoreCounts countPostgres(const std::string& location);
void generatePostgres(const std::string& location, const GenerateOptions& options);

} // namespace ktostore
