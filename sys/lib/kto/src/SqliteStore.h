// The embedded store: an SQLite file, opened read-only and treated as untrusted.
#pragma once

#include "StoreBackend.h"
#include "sqlite/Database.h"

#include <memory>
#include <string>

namespace kto {

// Opens and validates a store file: a missing file is never created, and a file that is not an
// intact store of a known schema version is refused with its own status.
KTO_STATUS openStoreDatabase(const std::string& path, sqlite::Database& db);

class SqliteStore final : public StoreBackend {
public:
    static KTO_STATUS open(const std::string& path, std::shared_ptr<StoreBackend>& out);

    KTO_STATUS resolve(std::u16string_view dn, EntryId& id) override;
    KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out) override;
    KTO_STATUS contents(EntryId entry, EntryContents& out) override;
    void holdReads() override;
    void releaseReads() override;

private:
    SqliteStore() = default;

    sqlite::Database db_;
    sqlite::Statement childByName_;
    sqlite::Statement children_;
    sqlite::Statement contents_;
    int readHolds_ = 0;
};

// Maps an SQLite result code to the library's status.
KTO_STATUS statusFromSqlite(int rc);

} // namespace kto
