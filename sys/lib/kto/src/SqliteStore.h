// The embedded store: an SQLite file, opened read-only and treated as untrusted.
#pragma once

#include "StoreBackend.h"
#include "sqlite/Database.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace kto {

// Opens and validates a store file: a missing file is never created, and a file that is not an
// intact store of a known schema version is refused with its own status. Given `badIds`, a store
// whose only fault is an entry id below 1 stays open (for the check to list what else is wrong)
// and sets it; without, such a store is refused.
KTO_STATUS openStoreDatabase(const std::string& path, sqlite::Database& db, bool* badIds = nullptr);

class SqliteStore final : public StoreBackend, public std::enable_shared_from_this<SqliteStore> {
public:
    static KTO_STATUS open(const std::string& path, std::shared_ptr<StoreBackend>& out);

    KTO_STATUS resolve(std::u16string_view dn, EntryId& id) override;
    KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out) override;
    KTO_STATUS contents(EntryId entry, EntryContents& out) override;
    KTO_STATUS search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) override;
    KTO_STATUS holdReads(std::shared_ptr<ReadHold>& hold) override;

private:
    SqliteStore() = default;

    sqlite::Database db_;
    sqlite::Statement childByName_;
    sqlite::Statement children_;
    sqlite::Statement contents_;
    sqlite::Statement firstRead_;
    std::weak_ptr<ReadHold> hold_;

    KTO_STATUS childId(EntryId parent, std::u16string_view name, EntryId& id);
    void remember(std::u16string_view dn, EntryId id);
    // DNs resolved lately. A walk searches below the DN it just found, so resolving a child's DN
    // costs one lookup of its parent here and one query, at any depth.
    struct SameText {
        bool operator()(const std::u16string& a, const std::u16string& b) const noexcept;
    };
    std::unordered_map<std::u16string, EntryId, std::hash<std::u16string>, SameText> resolved_;
    std::size_t resolvedUnits_ = 0;
};

// The position of the last '/' of `dn` that separates names, or npos.
std::size_t lastSeparator(std::u16string_view dn);

// Maps an SQLite result code to the library's status.
KTO_STATUS statusFromSqlite(int rc);

} // namespace kto
