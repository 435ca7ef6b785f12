#include "postgres/PgStore.h"

#include "KtoText.h"
#include "postgres/PgRows.h"
#include "postgres/PgSchema.h"

#include <cstdlib>
#include <limits>
#include <string_view>
#include <tuple>

namespace kto {

PgStore::~PgStore() = default;

KTO_STATUS validateStore(pg::Connection& conn, const std::string& schema) {
    pg::Result tables;
    const std::string names = "{meta,entries,attributes,attribute_values}";
    KTO_STATUS status =
        conn.query("SELECT count(*) FROM pg_catalog.pg_class c"
                   " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                   " WHERE n.nspname = $1 AND c.relkind = 'r' AND c.relname = ANY($2::text[])",
                   {schema.c_str(), names.c_str()}, tables);
    if (status != KTO_OK) {
        return status;
    }
    if (PQntuples(tables.get()) != 1 || std::string_view(PQgetvalue(tables.get(), 0, 0)) != "4") {
        return KTO_E_NOT_STORE;
    }
    pg::Result version;
    status = conn.query("SELECT value FROM " + conn.quoteIdentifier(schema) +
                            ".meta WHERE key = 'schema_version'",
                        {}, version);
    if (status != KTO_OK) {
        return status;
    }
    if (PQntuples(version.get()) != 1 ||
        std::string_view(PQgetvalue(version.get(), 0, 0)) != std::to_string(pgschema::kVersion)) {
        return KTO_E_SCHEMA_VERSION;
    }
    return KTO_OK;
}

KTO_STATUS PgStore::open(const std::string& conninfo, std::shared_ptr<StoreBackend>& out) {
    pg::ConnectionParameters parameters;
    if (const KTO_STATUS status = pg::parseLocation(conninfo, parameters); status != KTO_OK) {
        return status;
    }
    std::shared_ptr<PgStore> store(new PgStore());
    pg::Connection& conn = store->conn_;
    store->parameters_ = pg::withTimeouts(std::move(parameters));
    store->limits_ = readLimits(std::getenv("KTO_PG_READ_LIMITS"));
    if (const KTO_STATUS status = conn.open(store->parameters_); status != KTO_OK) {
        return status;
    }
    std::string schema;
    KTO_STATUS status = pg::storeSchema(conn, schema);
    if (status != KTO_OK) {
        return status;
    }
    if (status = validateStore(conn, schema); status != KTO_OK) {
        return status;
    }
    const std::string s = conn.quoteIdentifier(schema);
    const std::string entryColumns = std::string("SELECT ") + pgrows::kEntryColumns + " FROM " + s;
    const std::string attributeColumns =
        std::string("SELECT ") + pgrows::kAttributeColumns + " FROM " + s;
    const std::string valueColumns = std::string("SELECT ") + pgrows::kValueColumns + " FROM " + s;
    // Every read is bounded by its LIMIT and walks an index in its order, so the server stops
    // once it has the rows: no statement's work grows with the width of a level.
    const std::tuple<const char*, std::string, int> statements[] = {
        {"kto_child", "SELECT id FROM " + s + ".entries WHERE parent = $1::int8 AND name = $2", 2},
        // The btree takes the ids in ascending order, so the rows come by parent id, then id.
        {"kto_children",
         entryColumns +
             ".entries WHERE parent = ANY($1::int8[]) ORDER BY parent, id LIMIT $2::int8",
         2},
        // The rest of one level, after the child given.
        {"kto_level",
         entryColumns + ".entries WHERE parent = $1::int8 AND id > $2::int8" +
             " ORDER BY parent, id LIMIT $3::int8",
         3},
        // An entry's attributes and values come in key order, read apart so that each read
        // is one walk along its index.
        {"kto_attributes",
         attributeColumns + ".attributes WHERE entry = ANY($1::int8[]) ORDER BY entry, seq" +
             " LIMIT $2::int8",
         2},
        {"kto_values",
         valueColumns + ".attribute_values WHERE entry = ANY($1::int8[])" +
             " ORDER BY entry, attr_seq, seq LIMIT $2::int8",
         2},
        // The rest of one entry's attributes, and of its values, after the one given.
        {"kto_entry_attributes",
         attributeColumns + ".attributes WHERE entry = $1::int8 AND seq > $2::int4" +
             " ORDER BY entry, seq LIMIT $3::int8",
         3},
        {"kto_entry_values",
         valueColumns + ".attribute_values WHERE entry = $1::int8" +
             " AND (entry, attr_seq, seq) > ($1::int8, $2::int4, $3::int4)" +
             " ORDER BY entry, attr_seq, seq LIMIT $4::int8",
         4},
        {"kto_largest", "SELECT max(id) FROM " + s + ".entries", 0},
        // The way from the root down the names given, one index lookup a name, in one round
        // trip: the deepest entry reached, and how many names down it is. A name that two
        // children share (a damaged store) ends the way there, as a name that none has.
        {"kto_resolve",
         "WITH RECURSIVE way(depth, id) AS (SELECT 0, " + std::to_string(kRootId) +
             "::int8 UNION ALL SELECT way.depth + 1, (SELECT CASE WHEN count(*) = 1 THEN"
             " min(c.id) END FROM (SELECT e.id FROM " +
             s +
             ".entries e WHERE e.parent = way.id AND e.name = ($1::text[])[way.depth + 1]"
             " LIMIT 2) c) FROM way WHERE way.id IS NOT NULL"
             " AND way.depth < cardinality($1::text[]))"
             " SELECT depth, id FROM way WHERE id IS NOT NULL ORDER BY depth DESC LIMIT 1",
         1},
    };
    for (const auto& [name, sql, count] : statements) {
        if (status = conn.prepare(name, sql, count); status != KTO_OK) {
            return status;
        }
    }
    // Planned for the ids they are given, the statements for thousands of ids at once scan the
    // whole table and filter it; planned once, they walk the index as their ORDER BY and LIMIT
    // mean, at a fifth of the cost.
    if (status = conn.exec("SET plan_cache_mode = force_generic_plan"); status != KTO_OK) {
        return status;
    }
    store->wholeStatements_ = PgWholeStatements::forSchema(s);
    store->lockTables_ = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; LOCK TABLE " + s +
                         ".meta, " + s + ".entries, " + s + ".attributes, " + s +
                         ".attribute_values IN ACCESS SHARE MODE";
    out = std::move(store);
    return KTO_OK;
}

KTO_STATUS PgStore::fail(KTO_STATUS status) {
    if (holds_ > 0 && holdStatus_ == KTO_OK) {
        holdStatus_ = status;
    }
    return status;
}

// The read transaction; whoever holds the last copy ends it.
class PgStore::Transaction final : public ReadHold {
public:
    explicit Transaction(std::shared_ptr<PgStore> store) : store_(std::move(store)) {}
    ~Transaction() override { store_->endHold(); }

private:
    std::shared_ptr<PgStore> store_;
};

KTO_STATUS PgStore::holdReads(std::shared_ptr<ReadHold>& hold) {
    if (std::shared_ptr<ReadHold> held = hold_.lock()) {
        hold = std::move(held);
        return KTO_OK;
    }
    // The tables are locked before the first query takes the snapshot: a store swapped in
    // meanwhile is then read whole, and never its tables with an older snapshot.
    if (const KTO_STATUS status = conn_.exec(lockTables_.c_str()); status != KTO_OK) {
        if (conn_.isOpen()) {
            conn_.exec("ROLLBACK");
        }
        return status;
    }
    holds_ = 1;
    holdStatus_ = KTO_OK;
    auto transaction = std::make_shared<Transaction>(shared_from_this());
    hold_ = transaction;
    hold = std::move(transaction);
    return KTO_OK;
}

void PgStore::endHold() {
    if (conn_.isOpen()) {
        conn_.exec("COMMIT");
    }
    holds_ = 0;
    holdStatus_ = KTO_OK;
    dropReadAhead();
    walkPath().remembered().clear();
    searchesInHold_ = 0;
    rule_.forget();
    entriesTried_ = false;
    whole_ = PgWholeStore();
}

void PgStore::dropReadAhead() {
    levels_.drop();
    contentsAhead_.drop();
}

KTO_STATUS PgStore::childId(EntryId parent, std::u16string_view name, EntryId& id) {
    const std::string parentText = std::to_string(parent);
    const std::string nameText = toUtf8(name);
    pg::Result result;
    if (const KTO_STATUS status =
            conn_.run("kto_child", {parentText.c_str(), nameText.c_str()}, result);
        status != KTO_OK) {
        return fail(status);
    }
    if (PQntuples(result.get()) != 1) {
        return KTO_E_NO_ENTRY;
    }
    id = pg::int64At(result.get(), 0, 0);
    return KTO_OK;
}

KTO_STATUS PgStore::readWholeNow(std::size_t asked, bool& now) {
    return rule_.due(
        asked,
        [this](std::int64_t& largest) -> KTO_STATUS {
            pg::Result result;
            if (const KTO_STATUS status = conn_.run("kto_largest", {}, result); status != KTO_OK) {
                return fail(status);
            }
            largest = PQntuples(result.get()) == 1 ? pg::int64At(result.get(), 0, 0) : 0;
            return KTO_OK;
        },
        now);
}

KTO_STATUS PgStore::readWhole() {
    entriesTried_ = true;
    PgWholeStore read;
    if (const KTO_STATUS status =
            readWholeStore(conn_, parameters_, wholeStatements_, limits_.fetch, read);
        status != KTO_OK) {
        return fail(status);
    }
    if (read.entries) {
        whole_ = std::move(read);
        dropReadAhead();
    }
    return KTO_OK;
}

KTO_STATUS PgStore::resolve(std::u16string_view dn, EntryId& id) {
    if (holdStatus_ != KTO_OK) {
        return holdStatus_;
    }
    if (dn.empty()) {
        id = kRootId;
        return KTO_OK;
    }
    if (holds_ > 0) {
        // A walk searches below an entry of the level it just read: find the name there.
        KTO_STATUS status = KTO_OK;
        if (walkPath().remembered().resolve(
                dn, id, status, [this](EntryId parent, std::u16string_view name, EntryId& found) {
                    return levels_.findChild(parent, name, found) ? KTO_OK
                                                                  : childId(parent, name, found);
                })) {
            return status;
        }
    }
    return resolveAll(dn, id);
}

KTO_STATUS PgStore::resolveAll(std::u16string_view dn, EntryId& id) {
    std::vector<std::u16string> names;
    if (!splitDn(dn, names)) {
        return KTO_E_BAD_ARGUMENT;
    }
    std::vector<std::string> utf8;
    utf8.reserve(names.size());
    for (const std::u16string& name : names) {
        utf8.push_back(toUtf8(name));
    }
    const std::string array = pgrows::textArray(utf8);
    pg::Result result;
    if (const KTO_STATUS status = conn_.run("kto_resolve", {array.c_str()}, result);
        status != KTO_OK) {
        return fail(status);
    }
    if (PQntuples(result.get()) != 1 ||
        static_cast<std::size_t>(pg::int32At(result.get(), 0, 0)) != names.size()) {
        return KTO_E_NO_ENTRY;
    }
    id = pg::int64At(result.get(), 0, 1);
    return KTO_OK;
}

KTO_STATUS PgStore::search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) {
    if (const KTO_STATUS status = resolve(dn, id); status != KTO_OK) {
        out.clear();
        return status;
    }
    const KTO_STATUS status = children(id, out);
    if (status == KTO_OK && holds_ > 0 && !out.empty() && !dn.empty()) {
        walkPath().remembered().remember(dn, id);
    }
    return status;
}

KTO_STATUS PgStore::children(EntryId parent, std::vector<EntryRow>& out) {
    out.clear();
    if (holdStatus_ != KTO_OK) {
        return holdStatus_;
    }
    if (holds_ == 0) {
        // One statement for a level within a batch; a wider one is read in a snapshot of its own.
        bool wide = false;
        if (const KTO_STATUS status = reads_.readPaged(
                "kto_level",
                {std::to_string(parent), std::to_string(std::numeric_limits<EntryId>::min())},
                {{1, true}},
                [&](const PGresult* rows, int taken, bool more) {
                    wide = more;
                    for (int row = 0; row < taken && !more; ++row) {
                        out.push_back(pgrows::entryRowAt(rows, row));
                    }
                    return false;
                });
            status != KTO_OK) {
            return status;
        }
        if (!wide) {
            return KTO_OK;
        }
        std::shared_ptr<ReadHold> hold;
        if (const KTO_STATUS status = holdReads(hold); status != KTO_OK) {
            return status;
        }
        return children(parent, out);
    }
    if (!entriesTried_) {
        bool now = false;
        if (const KTO_STATUS status = readWholeNow(++searchesInHold_, now); status != KTO_OK) {
            return status;
        }
        if (now) {
            if (const KTO_STATUS status = readWhole(); status != KTO_OK) {
                return status;
            }
        }
    }
    if (whole_.entries) {
        whole_.entries->children(parent, out);
        return KTO_OK;
    }
    return fail(levels_.children(parent, out));
}

KTO_STATUS PgStore::contents(EntryId entry, EntryContents& out) {
    out.clear();
    if (holdStatus_ != KTO_OK) {
        return holdStatus_;
    }
    if (holds_ == 0) {
        // Its attributes and its values are read apart: in one snapshot.
        std::shared_ptr<ReadHold> hold;
        if (const KTO_STATUS status = holdReads(hold); status != KTO_OK) {
            return status;
        }
        return contents(entry, out);
    }
    if (whole_.contents) {
        whole_.contents->copyOut(entry, out);
        return KTO_OK;
    }
    if (contentsAhead_.find(entry, out)) {
        return KTO_OK;
    }
    // The entries after this one in the read that delivered it are read next in a walk: their
    // attributes come in the same statement.
    std::vector<EntryId> read;
    if (const KTO_STATUS status =
            contentsAhead_.read(levels_.contentsToRead(entry, limits_.ids), out, read);
        status != KTO_OK) {
        return fail(status);
    }
    levels_.contentsRead(entry, read);
    return KTO_OK;
}

} // namespace kto
