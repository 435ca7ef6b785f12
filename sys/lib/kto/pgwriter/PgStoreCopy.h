// The copy of a store file into a PostgreSQL store being written.
#pragma once

#include "PgStoreWriter.h"

#include <filesystem>

namespace kto {

// Writes every entry of the store file at `store` into `writer`, in id order, so the copy gets
// the same ids and exports the same. The caller commits. Throws StoreWriteError.
std::size_t copyStore(const std::filesystem::path& store, PgStoreWriter& writer);

} // namespace kto
