/*
 * Builds a store in a staging schema within one transaction and puts it in the target's place on
 * commit. addEntry and addAttribute check their input and append rows in COPY's text format to
 * three buffers, which are sent to the server whenever they grow large. commit sends the
 * remainder, adds the version row, indexes and statistics, and swaps the schemas. Other sessions
 * see none of this before COMMIT, and a writer destroyed earlier leaves the target as it was.
 */
#include "PgStoreWriter.h"

#include "KtoValue.h"

#include "postgres/PgConnection.h"
#include "postgres/PgSchema.h"

#include <random>
#include <unistd.h>

namespace kto {
namespace {

// 32 MiB, compared with the three buffers' sizes taken together.
constexpr std::size_t kFlushBytes = 32 << 20;

// A field of COPY's text format.
void appendField(std::string& row, std::string_view text) {
    // A raw tab would end the column and a raw newline the row. Doubling the backslash also keeps
    // a name of \N from being read as null.
    for (const char c : text) {
        switch (c) {
        case '\\':
            row += "\\\\";
            break;
        case '\n':
            row += "\\n";
            break;
        case '\r':
            row += "\\r";
            break;
        case '\t':
            row += "\\t";
            break;
        default:
            row.push_back(c);
        }
    }
}

void appendNumber(std::string& row, std::int64_t value) {
    row += std::to_string(value);
}

void appendBytes(std::string& row, const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    // The bytes 0A FF become \\x0aff in the row, which COPY reduces to \x0aff. An empty value
    // still gets the prefix and so stays distinct from null.
    row += "\\\\x"; // bytea's hex form, its backslash escaped for COPY
    for (const std::uint8_t byte : bytes) {
        row.push_back(digits[byte >> 4]);
        row.push_back(digits[byte & 0xF]);
    }
}

} // namespace

PgStoreWriter::PgStoreWriter(const std::string& conninfo, bool overwrite)
    : conn_(std::make_unique<pg::Connection>()) {
    pg::ConnectionParameters parameters;
    const KTO_STATUS parsed = pg::parseLocation(conninfo, parameters);
    if (parsed == KTO_E_CREDENTIALS_IN_LOCATION) {
        throw StoreWriteError("the location carries a password; use the password file, the "
                              "service file or the PG* environment instead");
    }
    if (parsed != KTO_OK) {
        throw StoreWriteError("the location is not a valid libpq connection string");
    }
    if (const KTO_STATUS status =
            conn_->open(pg::withTimeouts(std::move(parameters)), pg::Connection::Session::Writing);
        status != KTO_OK) {
        throw StoreWriteError("cannot connect to the PostgreSQL server: " +
                              std::string(statusText(status)));
    }
    if (pg::storeSchema(*conn_, target_) != KTO_OK) {
        throw StoreWriteError("cannot find the store's schema: " + conn_->lastError());
    }
    quotedTarget_ = conn_->quoteIdentifier(target_);
    pg::Result found;
    // The name is compared as data here, so it is passed unquoted as a parameter; the second
    // column tells whether the schema holds a relation named meta.
    if (conn_->query("SELECT EXISTS(SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1),"
                     " EXISTS(SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n"
                     " ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = 'meta')",
                     {target_.c_str()}, found) != KTO_OK) {
        throw StoreWriteError(conn_->lastError());
    }
    targetExists_ = std::string_view(PQgetvalue(found.get(), 0, 0)) == "t";
    const bool isStore = std::string_view(PQgetvalue(found.get(), 0, 1)) == "t";
    // Refused even with `overwrite`, because commit() drops the target schema with everything in
    // it.
    if (targetExists_ && !isStore) {
        throw StoreWriteError("schema " + target_ + " exists and is not a store; it is left alone");
    }
    if (targetExists_ && !overwrite) {
        throw StoreWriteError("store " + target_ + " exists (use --force to replace it)");
    }
    std::random_device seed;
    // The process id and a random number below 1000000 make it unlikely that two writers pick the
    // same schema name.
    const std::string staging = "kto_import_" + std::to_string(::getpid()) + "_" +
                                std::to_string(std::mt19937(seed())() % 1000000);
    quotedStaging_ = conn_->quoteIdentifier(staging);
    // This transaction stays open until commit(). The search path lets unqualified names, such as
    // meta in commit(), resolve to the staging schema, and SET LOCAL ends with the transaction.
    run("BEGIN; CREATE SCHEMA " + quotedStaging_ + "; SET LOCAL search_path = " + quotedStaging_,
        "begin");
    run(pgschema::kCreateTables, "create schema");
}

PgStoreWriter::~PgStoreWriter() {
    // Closing without COMMIT rolls the whole write back, the new schema with it.
    conn_->close();
}

void PgStoreWriter::run(const std::string& sql, const char* what) {
    if (conn_->exec(sql.c_str()) != KTO_OK) {
        throw StoreWriteError(std::string(what) + ": " + conn_->lastError());
    }
}

void PgStoreWriter::execute(const std::string& sql) {
    // Buffered rows go first, so that the statement sees everything added so far.
    flush();
    run(sql, "execute");
}

// Sends one buffer as a single COPY and clears it only on success. An empty buffer costs no round
// trip.
void PgStoreWriter::copy(const char* table, const char* columns, std::string& rows) {
    if (rows.empty()) {
        return;
    }
    PGconn* conn = conn_->get();
    const std::string sql =
        "COPY " + quotedStaging_ + "." + table + " (" + columns + ") FROM STDIN";
    pg::Result started(PQexec(conn, sql.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
        throw StoreWriteError(std::string("copy into ") + table + ": " + conn_->lastError());
    }
    const bool sent = PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) == 1;
    // A message in place of null makes the server fail the COPY instead of keeping the part it
    // received.
    if (PQputCopyEnd(conn, sent ? nullptr : "the write failed") != 1) {
        throw StoreWriteError(std::string("copy into ") + table + ": " + conn_->lastError());
    }
    bool failed = !sent;
    // libpq accepts no new command until PQgetResult has returned null, so the loop runs to the
    // end even after a failure.
    while (PGresult* raw = PQgetResult(conn)) {
        const pg::Result result(raw);
        failed = failed || PQresultStatus(raw) != PGRES_COMMAND_OK;
    }
    if (failed) {
        throw StoreWriteError(std::string("copy into ") + table + ": " + conn_->lastError());
    }
    rows.clear();
}

void PgStoreWriter::flush() {
    copy("entries", "id, parent, name, class, tag, key", entryRows_);
    copy("attributes", "entry, seq, name, type, flag", attributeRows_);
    copy("attribute_values", "entry, attr_seq, seq, bytes", valueRows_);
}

void PgStoreWriter::flushIfLarge() {
    if (entryRows_.size() + attributeRows_.size() + valueRows_.size() > kFlushBytes) {
        flush();
    }
}

std::int64_t PgStoreWriter::addEntry(std::int64_t parent, std::string_view name,
                                     std::string_view className, std::uint32_t tag,
                                     std::uint64_t key) {
    checkEntryInput(name, className);
    // The number ends at the first '/', so names containing slashes cannot collide across parents:
    // "1/2/a" can only be the name "2/a" under parent 1. The set keeps one such string per entry
    // for the writer's whole life.
    std::string unique = std::to_string(parent);
    unique.push_back('/');
    unique += name;
    if (!namesUnderParents_.insert(std::move(unique)).second) {
        throw StoreWriteError("duplicate name \"" + std::string(name) + "\" under one parent");
    }
    // Taken after the checks, so a refused entry uses up no id.
    const std::int64_t id = nextId_++;
    appendNumber(entryRows_, id);
    entryRows_.push_back('\t');
    appendNumber(entryRows_, parent);
    entryRows_.push_back('\t');
    appendField(entryRows_, name);
    entryRows_.push_back('\t');
    appendField(entryRows_, className);
    entryRows_.push_back('\t');
    appendNumber(entryRows_, tag);
    entryRows_.push_back('\t');
    // The column is signed: a key with all 64 bits set is written as -1, and the reader's cast
    // restores it.
    appendNumber(entryRows_, static_cast<std::int64_t>(key));
    entryRows_.push_back('\n');
    flushIfLarge();
    return id;
}

void PgStoreWriter::addAttribute(std::int64_t entry, std::string_view name, std::uint16_t type,
                                 std::uint16_t flag, const std::vector<Bytes>& values) {
    checkAttributeName(name);
    std::string unique = std::to_string(entry);
    unique.push_back('/');
    unique += name;
    if (!attributeNames_.insert(std::move(unique)).second) {
        throw StoreWriteError("a second attribute named \"" + std::string(name) +
                              "\" in one entry");
    }
    // Numbers an entry's attributes 0, 1, 2 in the order of the calls; readers sort by this to get
    // the order back.
    const std::int32_t seq = nextAttributeSeq_[entry]++;
    appendNumber(attributeRows_, entry);
    attributeRows_.push_back('\t');
    appendNumber(attributeRows_, seq);
    attributeRows_.push_back('\t');
    appendField(attributeRows_, name);
    attributeRows_.push_back('\t');
    appendNumber(attributeRows_, type);
    attributeRows_.push_back('\t');
    appendNumber(attributeRows_, flag);
    attributeRows_.push_back('\n');
    // A value's seq is its index in `values`. With no values only the attribute's row is written.
    for (std::size_t i = 0; i < values.size(); ++i) {
        appendNumber(valueRows_, entry);
        valueRows_.push_back('\t');
        appendNumber(valueRows_, seq);
        valueRows_.push_back('\t');
        appendNumber(valueRows_, static_cast<std::int64_t>(i));
        valueRows_.push_back('\t');
        appendBytes(valueRows_, values[i]);
        valueRows_.push_back('\n');
    }
    flushIfLarge();
}

void PgStoreWriter::commit() {
    flush();
    run("INSERT INTO meta(key, value) VALUES('schema_version', '" +
            std::to_string(pgschema::kVersion) + "')",
        "write schema version");
    // Built after the rows are loaded, which costs less than updating the indexes with every row.
    run(pgschema::kCreateIndexes, "create indexes");
    run("ANALYZE " + quotedStaging_ + ".entries, " + quotedStaging_ + ".attributes, " +
            quotedStaging_ + ".attribute_values",
        "analyze");
    // The old schema must go first, since the rename needs its name free. Both happen in the one
    // transaction, so a failure in between leaves the old store in place.
    if (targetExists_) {
        run("DROP SCHEMA " + quotedTarget_ + " CASCADE", "replace the store");
    }
    run("ALTER SCHEMA " + quotedStaging_ + " RENAME TO " + quotedTarget_, "swap the store in");
    run("COMMIT", "commit");
    committed_ = true;
}

} // namespace kto
