/*
 * Reads, counts and checks a store named by a tool argument, whichever kind of location it is.
 * Each of the three public functions resolves the argument to a StoreLocation, returns early if
 * that failed, and passes PostgreSQL locations to the functions of the same name in kto::pg.
 * Otherwise it opens the SQLite file and runs its own queries. The check goes from opening through
 * SQLite's integrity check and the shared problem queries to column types and value bytes,
 * collecting lines rather than stopping at the first problem. The wording for a bad value is
 * shared with the PostgreSQL check.
 */
#include "KtoStoreTool.h"

#include "KtoValue.h"
#include "PgStoreTool.h"
#include "SqliteStore.h"
#include "StoreChecks.h"

#include <chrono>

namespace kto::tool {
namespace {

using sqlite::Database;
using sqlite::Statement;

// A query over the whole store is one step; it may take long on a big one, never forever.
constexpr std::chrono::minutes kWholeStoreStepLimit{30};

// Runs `sql` and hands each row to `row`; a failed query is itself a problem.
template <typename Row>
void eachRow(const Database& db, const std::string& sql, std::vector<std::string>& problems,
             Row&& row) {
    // The row handler runs between steps, and what SQLite returns for a column lasts only until
    // the next step, so a handler must copy what it keeps. Rows handled before a failed step stay
    // in the list, followed by the failure.
    Statement statement;
    if (statement.prepare(db, sql) != SQLITE_OK) {
        problems.push_back("query failed: " + db.lastError());
        return;
    }
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        row(statement);
    }
    if (rc != SQLITE_DONE) {
        problems.push_back("read failed: " + db.lastError());
    }
}

// Meant for aggregate queries, which always give one row.
KTO_STATUS single(const Database& db, const std::string& sql, std::uint64_t& out) {
    Statement statement;
    int rc = statement.prepare(db, sql);
    if (rc == SQLITE_OK) {
        rc = statement.step();
    }
    // A query that ends without a row has no number to give and is reported as corruption. Other
    // codes are converted as they are.
    if (rc != SQLITE_ROW) {
        return statusFromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    }
    out = static_cast<std::uint64_t>(statement.int64(0));
    return KTO_OK;
}

// A column and the values it may hold; `row` names the row in a problem line.
struct ColumnRule {
    // The strings `row` and `sound` are SQL, pasted into the query built by checkColumns: the
    // first is an expression that yields the row's name, the second a condition that holds for a
    // good value. `expected` is plain wording that ends the problem line.
    const char* table;
    const char* row;
    const char* column;
    const char* sound;
    const char* expected;
};

// The column is passed as a string literal so that it joins the neighbouring literals, while the
// limits are turned into text by the macro. For "tag", 0 and 4294967295 the result is: typeof(tag)
// = 'integer' AND tag BETWEEN 0 AND 4294967295.
#define KTO_INTEGER_IN(column, low, high)                                                          \
    "typeof(" column ") = 'integer' AND " column " BETWEEN " #low " AND " #high
// SQLite may keep a value of another type than its column declares, so types are tested as well as
// ranges. Where a row's name uses quote(), a NULL becomes the word NULL; joined bare with ||, it
// would make the whole name NULL.
constexpr ColumnRule kColumnRules[] = {
    {"entries", "'entry ' || id", "id", "id >= 1", "a positive integer"},
    {"entries", "'entry ' || id", "parent", KTO_INTEGER_IN("parent", 0, 9223372036854775807),
     "an integer from 0"},
    {"entries", "'entry ' || id", "name", "typeof(name) = 'text'", "text"},
    {"entries", "'entry ' || id", "class", "typeof(class) = 'text'", "text"},
    {"entries", "'entry ' || id", "tag", KTO_INTEGER_IN("tag", 0, 4294967295),
     "an integer from 0 to 4294967295"},
    {"entries", "'entry ' || id", "key", "typeof(key) = 'integer'", "an integer"},
    {"attributes", "'entry ' || quote(entry) || ' attribute ' || quote(seq)", "entry",
     "typeof(entry) = 'integer'", "an integer"},
    {"attributes", "'entry ' || quote(entry) || ' attribute ' || quote(seq)", "seq",
     KTO_INTEGER_IN("seq", 0, 9223372036854775807), "an integer from 0"},
    {"attributes", "'entry ' || quote(entry) || ' attribute ' || quote(seq)", "name",
     "typeof(name) = 'text'", "text"},
    {"attributes", "'entry ' || quote(entry) || ' attribute ' || quote(seq)", "type",
     KTO_INTEGER_IN("type", 0, 65535), "an integer from 0 to 65535"},
    {"attributes", "'entry ' || quote(entry) || ' attribute ' || quote(seq)", "flag",
     KTO_INTEGER_IN("flag", 0, 65535), "an integer from 0 to 65535"},
    {"attribute_values",
     "'entry ' || quote(entry) || ' attribute ' || quote(attr_seq) || ' value ' || quote(seq)",
     "seq", "typeof(seq) = 'integer'", "an integer"},
    {"attribute_values",
     "'entry ' || quote(entry) || ' attribute ' || quote(attr_seq) || ' value ' || quote(seq)",
     "bytes", "typeof(bytes) = 'blob'", "a blob"},
};
#undef KTO_INTEGER_IN

void checkColumns(const Database& db, std::vector<std::string>& problems) {
    for (const ColumnRule& rule : kColumnRules) {
        // A NULL is caught too: its typeof is 'null', so the condition is false and NOT makes it
        // true. The value is quoted, to show text apart from numbers, and cut to 40 characters so
        // that a big one does not flood the line. A tag holding the text abc in entry 5 gives
        // "entry 5: tag 'abc' is not an integer from 0 to 4294967295".
        const std::string sql = std::string("SELECT ") + rule.row + ", substr(quote(" +
                                rule.column + "), 1, 40) FROM " + rule.table + " WHERE NOT (" +
                                rule.sound + ")";
        eachRow(db, sql, problems, [&](const Statement& row) {
            problems.push_back(std::string(row.text(0)) + ": " + rule.column + " " +
                               std::string(row.text(1)) + " is not " + rule.expected);
        });
    }
}

// The query takes only types that are integers within 16 bits, so the cast below loses nothing;
// checkColumns reports the others. Values without a matching attribute drop out of the join.
void checkValues(const Database& db, std::vector<std::string>& problems) {
    eachRow(db,
            "SELECT a.entry, a.name, a.type, v.seq, v.bytes FROM attribute_values v"
            " JOIN attributes a ON a.entry = v.entry AND a.seq = v.attr_seq"
            " WHERE typeof(a.type) = 'integer' AND a.type BETWEEN 0 AND 65535",
            problems, [&](const Statement& row) {
                const auto [bytes, size] = row.blob(4);
                std::string problem = valueProblem(row.int64(0), row.text(1),
                                                   static_cast<std::uint16_t>(row.int64(2)),
                                                   row.int64(3), bytes, size);
                if (!problem.empty()) {
                    problems.push_back(std::move(problem));
                }
            });
}

} // namespace

// An empty result means the bytes fit the form that the type calls for. Callers must have checked
// that the type fits 16 bits before narrowing it.
std::string valueProblem(std::int64_t entry, std::string_view attribute, std::uint16_t type,
                         std::int64_t seq, const std::uint8_t* bytes, std::size_t size) {
    const ValueForm form = intendedForm(type);
    if (fitsForm(form, bytes, size)) {
        return {};
    }
    // Text has no fixed width, so its rule is put in words, while the other forms are described by
    // their byte count.
    const std::string expected = form == ValueForm::Text
                                     ? "well-formed UTF-16 ending in its one NUL"
                                     : std::to_string(widthOf(form)) + " bytes";
    return "entry " + std::to_string(entry) + " attribute \"" + std::string(attribute) +
           "\" value " + std::to_string(seq) + ": " + std::to_string(size) + " bytes where type " +
           std::to_string(type) + " takes " + expected;
}

bool isPostgresLocation(std::string_view store) {
    return StoreLocation::ofToolArgument(store).kind() == StoreLocation::Kind::Postgres;
}

std::string storeLabel(const std::string& store) {
    return StoreLocation::ofToolArgument(store).shown();
}

KTO_STATUS readStore(const std::string& store,
                     const std::function<void(const StoredEntry&)>& visit) {
    const StoreLocation location = StoreLocation::ofToolArgument(store);
    // The status comes first: the kind and target of a location are used only once it has
    // resolved.
    if (location.status() != KTO_OK) {
        return location.status();
    }
    if (location.isPostgres()) {
        return pg::readStore(location.target(), visit);
    }
    Database db;
    if (const KTO_STATUS status = openStoreDatabase(location.target(), db); status != KTO_OK) {
        return status;
    }
    // Declared after the database, so both statements are destroyed before it.
    Statement entries;
    Statement attributes;
    // SQLite converts on reading, so the text abc in `tag` would come back as 0. The seventh
    // column records whether the three numbers really are integers, and the visitor gets that as
    // entry.integers.
    int rc = entries.prepare(db, "SELECT id, parent, name, class, tag, key,"
                                 " typeof(parent) = 'integer' AND typeof(tag) = 'integer'"
                                 " AND typeof(key) = 'integer' FROM entries ORDER BY id");
    if (rc == SQLITE_OK) {
        rc = attributes.prepare(
            db, "SELECT a.entry, a.seq, a.name, a.type, a.flag, v.bytes,"
                " typeof(a.type) = 'integer' AND typeof(a.flag) = 'integer' FROM attributes a"
                " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                " ORDER BY a.entry, a.seq, v.seq");
    }
    if (rc != SQLITE_OK) {
        return statusFromSqlite(rc);
    }
    // The step's result code is kept, not just a yes or no, because the end of the function must
    // tell leftover rows from a failure.
    int attributeRow = attributes.step();
    StoredEntry entry;
    // Both statements run in entry order and move forward together. With entries 1 and 5 and
    // attributes for 1, 3 and 5, the rows of 3 are skipped when 5 comes up; left in place, they
    // would keep the rows of 5 from being reached.
    while ((rc = entries.step()) == SQLITE_ROW) {
        entry.id = entries.int64(0);
        entry.parent = entries.int64(1);
        entry.name = entries.text16(2);
        entry.className = entries.text(3);
        entry.tag = entries.int64(4);
        entry.key = entries.int64(5);
        entry.integers = entries.int64(6) != 0;
        entry.attributes.clear();
        // Attributes of entries that do not exist are passed over; the check reports them.
        while (attributeRow == SQLITE_ROW && attributes.int64(0) < entry.id) {
            attributeRow = attributes.step();
        }
        std::int64_t lastSeq = -1;
        while (attributeRow == SQLITE_ROW && attributes.int64(0) == entry.id) {
            // The test for an empty list is needed because a damaged file can hold a seq of -1,
            // which equals the starting lastSeq. Without it, back() below would be called on an
            // empty vector.
            if (entry.attributes.empty() || attributes.int64(1) != lastSeq) {
                StoredAttribute attribute;
                attribute.name = attributes.text(2);
                attribute.type = attributes.int64(3);
                attribute.flag = attributes.int64(4);
                attribute.integers = attributes.int64(6) != 0;
                entry.attributes.push_back(std::move(attribute));
                lastSeq = attributes.int64(1);
            }
            if (!attributes.isNull(5)) {
                const auto [data, size] = attributes.blob(5);
                // The bytes are copied here, before the next step ends the life of SQLite's
                // buffer.
                entry.attributes.back().values.emplace_back(data, data + size);
            }
            attributeRow = attributes.step();
        }
        visit(entry);
    }
    if (rc != SQLITE_DONE) {
        return statusFromSqlite(rc);
    }
    // A row still waiting is no failure: it belongs to an id above the last entry. Only a code
    // that is neither a row nor the end is returned as an error.
    if (attributeRow != SQLITE_ROW && attributeRow != SQLITE_DONE) {
        return statusFromSqlite(attributeRow);
    }
    return KTO_OK;
}

KTO_STATUS countStore(const std::string& store, StoreCounts& out) {
    const StoreLocation location = StoreLocation::ofToolArgument(store);
    if (location.status() != KTO_OK) {
        return location.status();
    }
    if (location.isPostgres()) {
        return pg::countStore(location.target(), out);
    }
    Database db;
    if (const KTO_STATUS status = openStoreDatabase(location.target(), db); status != KTO_OK) {
        return status;
    }
    // Set before the queries run, since each aggregate scans its table within a single step.
    db.limitStepTime(kWholeStoreStepLimit);
    // Each count is paired with the field it fills, and a failure leaves the fields after it
    // untouched. The COALESCE calls give 0 for an empty store, where SUM and MAX would give NULL.
    const std::pair<std::uint64_t*, std::string> queries[] = {
        {&out.entries, "SELECT COUNT(*) FROM entries"},
        {&out.attributes, "SELECT COUNT(*) FROM attributes"},
        {&out.values, "SELECT COUNT(*) FROM attribute_values"},
        {&out.valueBytes, "SELECT COALESCE(SUM(LENGTH(bytes)), 0) FROM attribute_values"},
        {&out.topLevel, "SELECT COUNT(*) FROM entries WHERE parent = 0"},
        {&out.depth, std::string(kReachable) + " SELECT COALESCE(MAX(depth), 0) FROM reach"},
    };
    for (const auto& [count, sql] : queries) {
        if (const KTO_STATUS status = single(db, sql, *count); status != KTO_OK) {
            return status;
        }
    }
    return KTO_OK;
}

std::vector<std::string> checkStore(const std::string& store) {
    const StoreLocation location = StoreLocation::ofToolArgument(store);
    std::vector<std::string> problems;
    if (location.status() != KTO_OK) {
        problems.push_back(location.shown() + ": " + std::string(statusText(location.status())));
        return problems;
    }
    if (location.isPostgres()) {
        return pg::checkStore(location.target(), location.shown());
    }
    Database db;
    // Bad ids are noted and not fatal when the open succeeds: the check adds a line for them and
    // carries on.
    bool badIds = false;
    // The reader's own validation first: what it refuses is never "ok".
    if (const KTO_STATUS status = openStoreDatabase(location.target(), db, &badIds);
        status != KTO_OK) {
        problems.push_back(location.shown() + ": " + std::string(statusText(status)));
        return problems;
    }
    db.limitStepTime(kWholeStoreStepLimit);
    if (badIds) {
        problems.push_back(location.shown() + ": not a store: it has entry ids below 1");
    }
    // SQLite answers with the single row "ok" when it finds nothing wrong, and otherwise with a
    // row for each finding.
    eachRow(db, "PRAGMA integrity_check", problems, [&](const Statement& row) {
        if (row.text(0) != "ok") {
            problems.push_back("integrity: " + std::string(row.text(0)));
        }
    });
    // A query that fails adds its own line and the loop goes on, so one failure does not hide what
    // the remaining queries find.
    for (const char* query : kProblemQueries) {
        eachRow(db, std::string(kReachable) + query, problems,
                [&](const Statement& row) { problems.emplace_back(row.text(0)); });
    }
    checkColumns(db, problems);
    checkValues(db, problems);
    return problems;
}

} // namespace kto::tool
