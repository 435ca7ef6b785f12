#include "SqliteStore.h"

#include "FailureDetail.h"
#include "ResolveByNames.h"
#include "SqliteRows.h"

#include <algorithm>
#include <filesystem>

namespace kto {

KTO_STATUS SqliteStore::open(const std::string& path, std::shared_ptr<StoreBackend>& out) {
    std::shared_ptr<SqliteStore> store(new SqliteStore());
    if (const KTO_STATUS status = openStoreDatabase(path, store->db_, nullptr, true, &store->file_);
        status != KTO_OK) {
        return status;
    }
    std::error_code error;
    if (const std::filesystem::path absolute = std::filesystem::absolute(path, error); !error) {
        store->path_ = absolute.string(); // else wide levels are read on this connection only
    }
    const std::pair<sqlite::Statement*, const char*> statements[] = {
        // Each query answers from an index and checks the parent in the entry's own row: a
        // damaged index could name any entry, an ancestor too, and lead a walk round forever.
        {&store->childByName_, "SELECT id FROM entries e WHERE parent = ?1 AND name = ?2"
                               " AND (SELECT t.parent FROM entries t WHERE t.id = e.id) = ?1"},
        {&store->children_,
         "SELECT id, name, class, tag, key FROM entries e WHERE parent = ?1"
         " AND (SELECT t.parent FROM entries t WHERE t.id = e.id) = ?1 ORDER BY id"},
        {&store->contents_,
         "SELECT a.seq, a.name, a.type, a.flag, v.bytes FROM attributes a"
         " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
         " WHERE a.entry = ?1 ORDER BY a.seq, v.seq"},
        {&store->firstRead_, "SELECT 1 FROM meta LIMIT 1"},
    };
    for (const auto& [statement, sql] : statements) {
        if (const int rc = statement->prepare(store->db_, sql); rc != SQLITE_OK) {
            noteFailureDetail(store->db_.lastError());
            return statusFromSqlite(rc);
        }
    }
    out = std::move(store);
    return KTO_OK;
}

namespace {

// A read transaction; whoever holds the last copy ends it.
class ReadTransaction final : public ReadHold {
public:
    ReadTransaction(std::shared_ptr<SqliteStore> store, sqlite::Database& db)
        : store_(std::move(store)), db_(db) {}
    ~ReadTransaction() override {
        // A read transaction commits unless the handle is gone; left open, it would make the
        // next BEGIN fail.
        if (db_.exec("COMMIT") != SQLITE_OK) {
            db_.exec("ROLLBACK");
        }
        store_->forgetReadAhead(); // it belonged to this snapshot
    }

private:
    std::shared_ptr<SqliteStore> store_; // keeps the database below open
    sqlite::Database& db_;
};

KTO_STATUS failure(int rc) {
    const KTO_STATUS status = statusFromSqlite(rc);
    return status == KTO_OK ? KTO_E_INTERNAL : status;
}

} // namespace

KTO_STATUS SqliteStore::holdReads(std::shared_ptr<ReadHold>& hold) {
    if (std::shared_ptr<ReadHold> held = hold_.lock()) {
        hold = std::move(held);
        return KTO_OK;
    }
    if (const int rc = db_.exec("BEGIN"); rc != SQLITE_OK) {
        return failure(rc);
    }
    // A deferred BEGIN reads nothing; one read here takes the shared lock, so the snapshot (or
    // the refusal of a store that needs recovery) starts with the hold, not inside a search.
    const int rc = firstRead_.step();
    firstRead_.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        db_.exec("ROLLBACK");
        return failure(rc);
    }
    auto transaction = std::make_shared<ReadTransaction>(shared_from_this(), db_);
    hold_ = transaction;
    hold = std::move(transaction);
    return KTO_OK;
}

KTO_STATUS SqliteStore::childId(EntryId parent, std::u16string_view name, EntryId& id) {
    childByName_.reset();
    childByName_.bind(1, parent);
    childByName_.bindText16(2, name);
    const int rc = childByName_.step();
    if (rc == SQLITE_ROW) {
        id = childByName_.int64(0);
    }
    childByName_.reset();
    return rc == SQLITE_ROW ? KTO_OK : (rc == SQLITE_DONE ? KTO_E_NO_ENTRY : statusFromSqlite(rc));
}

KTO_STATUS SqliteStore::resolve(std::u16string_view dn, EntryId& id) {
    if (dn.empty()) {
        id = kRootId;
        return KTO_OK;
    }
    const auto lookUpChild = [this](EntryId parent, std::u16string_view name, EntryId& found) {
        return childId(parent, name, found);
    };
    // When the parent was resolved before, only the last name is looked up.
    KTO_STATUS status = KTO_OK;
    if (walkPath().remembered().resolve(dn, id, status, lookUpChild)) {
        return status;
    }
    return resolveByNames(dn, id, lookUpChild);
}

KTO_STATUS SqliteStore::search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) {
    if (const KTO_STATUS status = resolve(dn, id); status != KTO_OK) {
        out.clear();
        return status;
    }
    const KTO_STATUS status = children(id, out);
    // Only a DN with entries below it can be the parent of a later search.
    if (status == KTO_OK && !out.empty() && !dn.empty()) {
        walkPath().remembered().remember(dn, id);
    }
    return status;
}

void SqliteStore::forgetReadAhead() noexcept {
    aheadHold_.reset();
    shared_.forget();
    entriesAhead_.forget();
    valuesAhead_.forget();
    wideLevel_.forget();
}

bool SqliteStore::sameHold() {
    const std::shared_ptr<ReadHold> hold = hold_.lock();
    if (!hold) {
        return false; // outside a snapshot every read is its own
    }
    if (aheadHold_.lock() != hold) {
        forgetReadAhead();
        aheadHold_ = hold;
    }
    return true;
}

bool SqliteStore::levelContents(EntryId entry, EntryContents& out) {
    // A new hold forgets the level, so whether one is noted is asked again after sameHold.
    return wideLevel_.noted() && sameHold() && wideLevel_.contents(entry, out);
}

KTO_STATUS SqliteStore::children(EntryId parent, std::vector<EntryRow>& out) {
    out.clear();
    if (sameHold() && entriesAhead_.children(parent, out)) {
        return KTO_OK;
    }
    children_.reset();
    children_.bind(1, parent);
    LastClass lastClass;
    std::size_t stepped = 0;
    int rc;
    while ((rc = children_.step()) == SQLITE_ROW) {
        const EntryId id = children_.int64(0);
        EntryRow row;
        if (readEntryRow(children_, lastClass, row)) {
            out.push_back(std::move(row));
        } else {
            damagedRows().skipped(DamagedRows::Table::Entries, parent, id);
        }
        if (++stepped == WideLevel::kWide) {
            // A wide level: the rest comes from one pass over the table's rows, not a look-up
            // of each row the index names.
            children_.reset();
            rc = wideChildren(parent, id, lastClass, out);
            break;
        }
    }
    children_.reset();
    if (rc != SQLITE_DONE) {
        out.clear();
        return statusFromSqlite(rc);
    }
    if (out.size() >= WideLevel::kWide && sameHold()) {
        wideLevel_.note(out);
    }
    return KTO_OK;
}

// The entries below `parent` with ids above `after`, as the level query gives them: those the
// index names below `parent` whose own row names `parent` too. When the ids lie close together
// the rows are read in one pass over that id range and kept as the query would keep them.
int SqliteStore::wideChildren(EntryId parent, EntryId after, LastClass& lastClass,
                              std::vector<EntryRow>& out) {
    if ((!childIds_ && childIds_.prepare(db_, "SELECT id FROM entries WHERE parent = ?1 AND id > ?2"
                                              " ORDER BY id") != SQLITE_OK) ||
        (!entryRange_ &&
         entryRange_.prepare(db_, "SELECT id, name, class, tag, key, parent FROM entries"
                                  " WHERE id BETWEEN ?1 AND ?2 ORDER BY id") != SQLITE_OK)) {
        return restOfLevel(parent, after, lastClass, out);
    }
    std::vector<EntryId> ids;
    childIds_.reset();
    childIds_.bind(1, parent);
    childIds_.bind(2, after);
    int rc;
    while ((rc = childIds_.step()) == SQLITE_ROW) {
        ids.push_back(childIds_.int64(0));
    }
    childIds_.reset();
    if (rc != SQLITE_DONE) {
        return rc;
    }
    if (ids.empty()) {
        return SQLITE_DONE;
    }
    out.reserve(out.size() + ids.size());
    if (!std::is_sorted(ids.begin(), ids.end()) ||
        static_cast<std::uint64_t>(ids.back() - ids.front()) >= 4 * ids.size()) {
        return restOfLevel(parent, after, lastClass, out);
    }
    entryRange_.reset();
    entryRange_.bind(1, ids.front());
    entryRange_.bind(2, ids.back());
    auto next = ids.begin();
    while ((rc = entryRange_.step()) == SQLITE_ROW) {
        const EntryId id = entryRange_.int64(0);
        while (next != ids.end() && *next < id) {
            ++next;
        }
        if (next == ids.end() || *next != id || !entryRange_.isInteger(5) ||
            entryRange_.int64(5) != parent) {
            continue;
        }
        EntryRow row;
        if (readEntryRow(entryRange_, lastClass, row)) {
            out.push_back(std::move(row));
        } else {
            damagedRows().skipped(DamagedRows::Table::Entries, parent, id);
        }
    }
    entryRange_.reset();
    return rc;
}

// The level query again, for the rows above `after`.
int SqliteStore::restOfLevel(EntryId parent, EntryId after, LastClass& lastClass,
                             std::vector<EntryRow>& out) {
    children_.reset();
    children_.bind(1, parent);
    int rc;
    while ((rc = children_.step()) == SQLITE_ROW) {
        const EntryId id = children_.int64(0);
        if (id <= after) {
            continue;
        }
        EntryRow row;
        if (readEntryRow(children_, lastClass, row)) {
            out.push_back(std::move(row));
        } else {
            damagedRows().skipped(DamagedRows::Table::Entries, parent, id);
        }
    }
    children_.reset();
    return rc;
}

KTO_STATUS SqliteStore::contents(EntryId entry, EntryContents& out) {
    if (levelContents(entry, out)) {
        return KTO_OK;
    }
    out.clear();
    if ((contentAttributes_ ||
         contentAttributes_.prepare(db_, "SELECT seq, name, type, flag FROM attributes"
                                         " WHERE entry = ?1 ORDER BY seq") == SQLITE_OK) &&
        (contentValues_ ||
         contentValues_.prepare(db_, "SELECT attr_seq, bytes FROM attribute_values"
                                     " WHERE entry = ?1 ORDER BY attr_seq, seq") == SQLITE_OK)) {
        bool keysNotIntegers = false;
        const KTO_STATUS status = mergeAttributes(contentAttributes_, contentValues_, entry,
                                                  damagedRows(), out, keysNotIntegers);
        if (!keysNotIntegers) {
            return status;
        }
    }
    contents_.reset();
    contents_.bind(1, entry);
    return readAttributes(contents_, entry, damagedRows(), out);
}

KTO_STATUS SqliteStore::attributeValues(EntryId entry, std::u16string_view name,
                                        EntryContents& out) {
    if (!attributeValues_) {
        // Prepared on first use; a store it does not fit reads whole entries instead.
        if (attributeValues_.prepare(
                db_, "SELECT a.seq, a.name, a.type, a.flag, v.bytes FROM attributes a"
                     " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                     " WHERE a.entry = ?1 AND CAST(a.name AS TEXT) COLLATE BINARY = ?2"
                     " ORDER BY a.seq, v.seq") != SQLITE_OK) {
            return contents(entry, out);
        }
    }
    if (levelContents(entry, out)) {
        return KTO_OK; // the whole entry, which is more than asked for
    }
    if (sameHold() && valuesAhead_.values(entry, name, out)) {
        return KTO_OK;
    }
    out.clear();
    attributeValues_.reset();
    attributeValues_.bind(1, entry);
    attributeValues_.bindText16(2, name);
    const KTO_STATUS status = readAttributes(attributeValues_, entry, damagedRows(), out);
    out.complete = false;
    return status;
}

} // namespace kto
