/*
 * Streams, counts and checks a PostgreSQL store, and copies an SQLite store file into a
 * PgStoreWriter. StoreReader's constructor connects, finds the schema and begins a read-only
 * transaction; the queries and cursors of its methods run inside that transaction and so share one
 * snapshot. forEachEntry and copyStore work alike: they walk two row streams sorted by entry id,
 * one of entries and one of attributes joined to their values, and advance the second to keep pace
 * with the first.
 */
#include "PgStoreTool.h"

#include "SqliteStore.h"
#include "postgres/PgConnection.h"

#include <unordered_map>

namespace kto::pgtool {
namespace {

// Rows asked for by one FETCH, which bounds what a Cursor holds at a time; a shorter batch marks
// the end.
constexpr int kBatchRows = 20000;

// Top-level entries get depth 1 and each child one more than its parent. An entry whose chain of
// parents does not lead to 0 is never joined in, which structuralProblems relies on. withSchema
// fills in the %s places.
constexpr const char* kReachable =
    "WITH RECURSIVE reach(id, depth) AS ("
    " SELECT id, 1 FROM %s.entries WHERE parent = 0"
    " UNION ALL SELECT e.id, reach.depth + 1 FROM %s.entries e JOIN reach ON e.parent = reach.id)";

// Inserted text is not scanned again, so a "%s" inside the schema's own name stays as it is.
std::string withSchema(const char* sql, const std::string& schema) {
    std::string out;
    for (const char* p = sql; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += schema;
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

// Runs one statement and throws unless it returned rows or completed as a command. With `binary`
// the columns come in PostgreSQL's binary format, as Cursor's fetches ask for; eachRow and single
// read text.
pg::Result execute(PGconn* conn, const std::string& sql, bool binary) {
    pg::Result result(
        PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, binary ? 1 : 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        std::string message = PQerrorMessage(conn);
        // libpq ends its messages with a newline, which is dropped because callers print the text
        // within a line.
        while (!message.empty() && message.back() == '\n') {
            message.pop_back();
        }
        throw StoreWriteError("cannot read the store: " + message);
    }
    return result;
}

// Rows of one query, fetched a batch at a time through a cursor.
class Cursor {
public:
    Cursor(PGconn* conn, std::string name, const std::string& sql)
        : conn_(conn), name_(std::move(name)) {
        // Declared without WITH HOLD, so the cursor exists only inside the transaction that
        // StoreReader's constructor began.
        execute(conn_, "DECLARE " + name_ + " NO SCROLL CURSOR FOR " + sql, false);
    }
    // Moves to the next row; false after the last.
    bool next() {
        // The first call falls through to the FETCH, since row_ becomes 0 while rows_ is still 0.
        // With 45000 rows the batches are 20000, 20000 and 5000, and the short one sets done_,
        // sparing a fourth FETCH. With exactly 40000 the third FETCH comes back empty and ends the
        // walk.
        if (++row_ < rows_) {
            return true;
        }
        if (done_) {
            return false;
        }
        batch_ = execute(conn_, "FETCH " + std::to_string(kBatchRows) + " FROM " + name_, true);
        rows_ = PQntuples(batch_.get());
        row_ = 0;
        done_ = rows_ < kBatchRows;
        return rows_ > 0;
    }
    // The column readers need a current row, so they may be called only after next() returned
    // true.
    std::int64_t int64(int column) const { return pg::int64At(batch_.get(), row_, column); }
    std::int32_t int32(int column) const { return pg::int32At(batch_.get(), row_, column); }
    // Use the view before the next call of next(), which may replace the batch it was read from.
    std::string_view bytes(int column) const { return pg::bytesAt(batch_.get(), row_, column); }
    bool isNull(int column) const { return PQgetisnull(batch_.get(), row_, column) != 0; }

private:
    // Borrowed: the connection must outlive the cursor.
    PGconn* conn_;
    std::string name_;
    pg::Result batch_;
    int rows_ = 0;
    int row_ = -1;
    bool done_ = false;
};

} // namespace

StoreReader::StoreReader(const std::string& conninfo) : conn_(std::make_unique<pg::Connection>()) {
    pg::ConnectionParameters parameters;
    const KTO_STATUS parsed = pg::parseLocation(conninfo, parameters);
    if (parsed == KTO_E_CREDENTIALS_IN_LOCATION) {
        throw StoreWriteError("the location carries a password; use the password file, the "
                              "service file or the PG* environment instead");
    }
    if (parsed != KTO_OK) {
        throw StoreWriteError("the location is not a valid libpq connection string");
    }
    if (conn_->open(pg::withTimeouts(std::move(parameters)), pg::Connection::Session::Writing) !=
        KTO_OK) {
        throw StoreWriteError("cannot connect to the PostgreSQL server");
    }
    // The plain name serves the messages; schema_ keeps the quoted form, because the queries
    // splice it into their SQL as an identifier.
    std::string schema;
    if (pg::storeSchema(*conn_, schema) != KTO_OK) {
        throw StoreWriteError("cannot find the store's schema: " + conn_->lastError());
    }
    schema_ = conn_->quoteIdentifier(schema);
    // Under REPEATABLE READ the first query fixes the snapshot for all later ones, so counts,
    // checks and exports agree with one another even if another session commits changes meanwhile.
    execute(conn_->get(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", false);
    // A schema that is not a store of this version is refused before anything is read.
    pg::Result version(PQexecParams(
        conn_->get(),
        ("SELECT value FROM " + schema_ + ".meta WHERE key = 'schema_version'").c_str(), 0, nullptr,
        nullptr, nullptr, nullptr, 0));
    // Bypasses execute() because a failure here, such as a missing meta table, gets a message of
    // its own.
    if (PQresultStatus(version.get()) != PGRES_TUPLES_OK) {
        throw StoreWriteError("schema " + schema + " is not a store");
    }
    // The row count is tested first, so row 0 is read only when it exists. The version is compared
    // as text.
    if (PQntuples(version.get()) != 1 || std::string_view(PQgetvalue(version.get(), 0, 0)) != "1") {
        throw StoreWriteError("schema " + schema + " is a store of an unknown schema version");
    }
}

// Defined here because unique_ptr's deleter needs the complete pg::Connection.
StoreReader::~StoreReader() = default;

// One Entry object is refilled for every visit, so a visitor must copy whatever it wants to keep.
// Returns the number of entries visited.
std::size_t StoreReader::forEachEntry(const std::function<void(const Entry&)>& visit) {
    Cursor entries(conn_->get(), "kto_entries",
                   "SELECT id, parent, name, class, tag, key FROM " + schema_ +
                       ".entries ORDER BY id");
    // The LEFT JOIN keeps an attribute without values as one row with null bytes; an attribute
    // with three values takes three rows. The sort order is what lets the loop below group rows
    // and keep pace with the entries.
    Cursor attributes(conn_->get(), "kto_attributes",
                      "SELECT a.entry, a.seq, a.name, a.type, a.flag, v.bytes FROM " + schema_ +
                          ".attributes a LEFT JOIN " + schema_ +
                          ".attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                          " ORDER BY a.entry, a.seq, v.seq");
    // True while the attribute cursor stands on a row not yet used; it is left one row ahead, on
    // the first row of a later entry.
    bool attributeRow = attributes.next();
    std::size_t count = 0;
    Entry entry;
    while (entries.next()) {
        entry.id = entries.int64(0);
        entry.parent = entries.int64(1);
        entry.name = entries.bytes(2);
        entry.className = entries.bytes(3);
        entry.tag = static_cast<std::uint32_t>(entries.int64(4));
        // The column is signed, so a stored -1 is read back as the key 18446744073709551615.
        entry.key = static_cast<std::uint64_t>(entries.int64(5));
        entry.attributes.clear();
        // Attributes of entries that do not exist are skipped; `check` reports them.
        while (attributeRow && attributes.int64(0) < entry.id) {
            attributeRow = attributes.next();
        }
        std::int32_t lastSeq = -1;
        while (attributeRow && attributes.int64(0) == entry.id) {
            // A change of seq starts a new attribute: rows with seq 0, 0, 1 give two attributes,
            // the first with two values. The empty() test starts the first one whatever its seq
            // is.
            if (entry.attributes.empty() || attributes.int32(1) != lastSeq) {
                Attribute attribute;
                attribute.name = attributes.bytes(2);
                attribute.type = static_cast<std::uint16_t>(attributes.int32(3));
                attribute.flag = static_cast<std::uint16_t>(attributes.int32(4));
                entry.attributes.push_back(std::move(attribute));
                lastSeq = attributes.int32(1);
            }
            // Null means the join found no value. A value of zero length is not null and is kept
            // as an empty one.
            if (!attributes.isNull(5)) {
                const std::string_view bytes = attributes.bytes(5);
                entry.attributes.back().values.emplace_back(bytes.begin(), bytes.end());
            }
            attributeRow = attributes.next();
        }
        visit(entry);
        ++count;
    }
    return count;
}

// The query has no ORDER BY, so visitors must not count on an order. The inner join leaves out
// values whose attribute is missing. Value.bytes is a view of the current row, to be used only
// during the visit.
void StoreReader::forEachValue(const std::function<void(const Value&)>& visit) {
    Cursor values(conn_->get(), "kto_values",
                  "SELECT a.entry, a.name, a.type, v.seq, v.bytes FROM " + schema_ +
                      ".attribute_values v JOIN " + schema_ +
                      ".attributes a ON a.entry = v.entry AND a.seq = v.attr_seq");
    Value value;
    while (values.next()) {
        value.entry = values.int64(0);
        value.attribute = values.bytes(1);
        value.type = static_cast<std::uint32_t>(values.int32(2));
        value.seq = values.int32(3);
        value.bytes = values.bytes(4);
        visit(value);
    }
}

// Holds the whole result in memory at once, unlike Cursor, and passes the columns as text.
template <typename Row> void StoreReader::eachRow(const std::string& sql, Row&& row) {
    const pg::Result result = execute(conn_->get(), sql, false);
    for (int i = 0; i < PQntuples(result.get()); ++i) {
        row(result.get(), i);
    }
}

// For queries that yield exactly one row with a non-negative number. The callers use aggregates
// without GROUP BY, which return a row even for empty tables.
std::uint64_t StoreReader::single(const std::string& sql) {
    const pg::Result result = execute(conn_->get(), sql, false);
    return std::stoull(PQgetvalue(result.get(), 0, 0));
}

// Each query looks for one kind of problem and adds a line per finding, so one entry can turn up
// in several lines; an empty result means none of these checks found anything.
std::vector<std::string> StoreReader::structuralProblems() {
    std::vector<std::string> problems;
    const std::string& s = schema_;
    const auto text = [](const PGresult* r, int row, int column) {
        return std::string(PQgetvalue(r, row, column));
    };
    // Parent 0 is exempt because the root has no row to join to.
    eachRow("SELECT e.id, e.name, e.parent FROM " + s + ".entries e LEFT JOIN " + s +
                ".entries p ON p.id = e.parent WHERE e.parent <> 0 AND p.id IS NULL",
            [&](const PGresult* r, int i) {
                problems.push_back("entry " + text(r, i, 0) + " \"" + text(r, i, 1) +
                                   "\" has a missing parent " + text(r, i, 2));
            });
    eachRow("SELECT a.entry, a.name FROM " + s + ".attributes a LEFT JOIN " + s +
                ".entries e ON e.id = a.entry WHERE e.id IS NULL",
            [&](const PGresult* r, int i) {
                problems.push_back("attribute \"" + text(r, i, 1) +
                                   "\" belongs to a missing entry " + text(r, i, 0));
            });
    eachRow("SELECT v.entry, v.attr_seq FROM " + s + ".attribute_values v LEFT JOIN " + s +
                ".attributes a ON a.entry = v.entry AND a.seq = v.attr_seq WHERE a.entry IS NULL",
            [&](const PGresult* r, int i) {
                problems.push_back("a value of entry " + text(r, i, 0) +
                                   " belongs to a missing attribute " + text(r, i, 1));
            });
    eachRow("SELECT parent, name, count(*) FROM " + s +
                ".entries GROUP BY parent, name HAVING count(*) > 1",
            [&](const PGresult* r, int i) {
                problems.push_back(text(r, i, 2) + " entries named \"" + text(r, i, 1) +
                                   "\" under entry " + text(r, i, 0));
            });
    eachRow("SELECT entry, name, count(*) FROM " + s +
                ".attributes GROUP BY entry, name HAVING count(*) > 1",
            [&](const PGresult* r, int i) {
                problems.push_back("entry " + text(r, i, 0) + " has " + text(r, i, 2) +
                                   " attributes named \"" + text(r, i, 1) + "\"");
            });
    // The three selects share one row shape, id, label and number, so one callback words them all.
    // The limits are what the 32-bit tag and the 16-bit type and flag of Entry and Attribute can
    // hold.
    eachRow("SELECT id, 'tag', tag FROM " + s + ".entries WHERE tag NOT BETWEEN 0 AND 4294967295" +
                " UNION ALL SELECT entry, 'type', type FROM " + s +
                ".attributes WHERE type NOT BETWEEN 0 AND 65535" +
                " UNION ALL SELECT entry, 'flag', flag FROM " + s +
                ".attributes WHERE flag NOT BETWEEN 0 AND 65535",
            [&](const PGresult* r, int i) {
                problems.push_back("entry " + text(r, i, 0) + ": " + text(r, i, 1) + " " +
                                   text(r, i, 2) + " is out of range");
            });
    // Catches loops that the missing-parent query cannot: entries 5 and 6 that name each other as
    // parent both have one, yet neither leads to the root. Descendants of an orphan count here
    // too.
    const std::uint64_t unreachable =
        single(withSchema(kReachable, s) + " SELECT (SELECT count(*) FROM " + s +
               ".entries) - (SELECT count(*) FROM reach)");
    if (unreachable > 0) {
        problems.push_back(std::to_string(unreachable) +
                           " entries are not reachable from the root");
    }
    return problems;
}

Counts StoreReader::counts() {
    const std::string& s = schema_;
    Counts counts;
    counts.entries = single("SELECT count(*) FROM " + s + ".entries");
    counts.attributes = single("SELECT count(*) FROM " + s + ".attributes");
    counts.values = single("SELECT count(*) FROM " + s + ".attribute_values");
    // sum over no rows is null, which has no digits for single() to parse; COALESCE makes it 0.
    // The same holds for max in the depth query.
    counts.valueBytes =
        single("SELECT COALESCE(sum(length(bytes)), 0) FROM " + s + ".attribute_values");
    counts.topLevel = single("SELECT count(*) FROM " + s + ".entries WHERE parent = 0");
    // Depth counts levels: 0 for an empty store, 1 when there are only top-level entries.
    counts.depth = single(withSchema(kReachable, s) + " SELECT COALESCE(max(depth), 0) FROM reach");
    return counts;
}

// Unlike forEachEntry, this passes each attribute to the writer as soon as its rows are read.
// Nothing is committed here, so after an exception the writer's transaction is still open.
std::size_t copyStore(const std::filesystem::path& sqliteStore, PgStoreWriter& writer) {
    sqlite::Database db;
    if (openStoreDatabase(sqliteStore.string(), db) != KTO_OK) {
        throw StoreWriteError(sqliteStore.string() + " is not a readable store");
    }
    sqlite::Statement entries;
    sqlite::Statement attributes;
    entries.prepare(db, "SELECT id, parent, name, class, tag, key FROM entries ORDER BY id");
    attributes.prepare(db,
                       "SELECT a.entry, a.seq, a.name, a.type, a.flag, v.bytes FROM attributes a"
                       " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                       " ORDER BY a.entry, a.seq, v.seq");
    if (!entries || !attributes) {
        throw StoreWriteError("cannot read " + sqliteStore.string() + ": " + db.lastError());
    }
    // Source ids mapped to the writer's ids. Entries come in id order, so a parent must have a
    // lower id than its children; one with a higher id is refused just like a missing one.
    std::unordered_map<std::int64_t, std::int64_t> copied{{0, PgStoreWriter::kRoot}};
    int attributeRow = attributes.step();
    std::size_t count = 0;
    int rc;
    std::vector<Bytes> values;
    while ((rc = entries.step()) == SQLITE_ROW) {
        const std::int64_t id = entries.int64(0);
        const auto parent = copied.find(entries.int64(1));
        if (parent == copied.end()) {
            throw StoreWriteError("entry " + std::to_string(id) + " has no parent in the store");
        }
        const std::int64_t copy = writer.addEntry(parent->second, entries.text(2), entries.text(3),
                                                  static_cast<std::uint32_t>(entries.int64(4)),
                                                  static_cast<std::uint64_t>(entries.int64(5)));
        copied.emplace(id, copy);
        // Rows of an id with no entry are passed over. Left in front, a row of id 3 would match
        // neither entry 5 nor any later one, and all further attributes would be lost.
        while (attributeRow == SQLITE_ROW && attributes.int64(0) < id) {
            attributeRow = attributes.step();
        }
        while (attributeRow == SQLITE_ROW && attributes.int64(0) == id) {
            const std::int64_t seq = attributes.int64(1);
            // Copied, because the steps below move the statement on and SQLite's column text does
            // not outlive a step.
            const std::string name(attributes.text(2));
            const auto type = static_cast<std::uint16_t>(attributes.int64(3));
            const auto flag = static_cast<std::uint16_t>(attributes.int64(4));
            values.clear();
            // Takes all rows of one attribute and stops on the first row of the next, so the outer
            // loop needs no step of its own.
            while (attributeRow == SQLITE_ROW && attributes.int64(0) == id &&
                   attributes.int64(1) == seq) {
                if (!attributes.isNull(5)) {
                    const auto [data, size] = attributes.blob(5);
                    values.emplace_back(data, data + size);
                }
                attributeRow = attributes.step();
            }
            writer.addAttribute(copy, name, type, flag, values);
        }
        ++count;
    }
    // The loop ends on any code but SQLITE_ROW, so this tells the true end from a failed read of
    // the entries, which would otherwise pass for a complete copy.
    if (rc != SQLITE_DONE) {
        throw StoreWriteError("cannot read " + sqliteStore.string() + ": " + db.lastError());
    }
    return count;
}

} // namespace kto::pgtool
