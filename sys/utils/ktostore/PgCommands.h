// The store tool's writes into a PostgreSQL store (a location "postgresql:CONNINFO"); its reads
// go through the library's tool API, which takes such a location as it takes a file.
#pragma once

#include "Generator.h"

#include <iosfwd>
#include <string>

namespace ktostore {

// As importStore and generateStore, into the location's store: both write a new schema and
// swap it in whole.
std::size_t importPostgres(std::istream& in, const std::string& location, bool overwrite);
void generatePostgres(const std::string& location, const GenerateOptions& options);

} // namespace ktostore
