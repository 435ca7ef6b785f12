/*
 * Reads a whole SQLite store at once: readStore walks its entries, countStore takes totals, and
 * checkStore lists what is wrong with its rows as lines of text. Each opens the file through
 * openStoreDatabase and gives up if that refuses it. The totals and the checks are mostly SQL, run
 * through two helpers, single for one number and eachRow for a row at a time. Those two functions
 * raise the step limit before running anything, since an aggregate or a search for rare bad rows
 * may scan a table inside one step. The check collects its problems instead of ending at the
 * first, while the other two return at the first failure.
 */
#include "KtoStoreTool.h"

#include "KtoValue.h"
#include "SqliteStore.h"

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
    // The statement lives only for this call, so the text and blob views a callback takes from a
    // row must be copied before it returns.
    Statement statement;
    if (statement.prepare(db, sql) != SQLITE_OK) {
        problems.push_back("query failed: " + db.lastError());
        return;
    }
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        row(statement);
    }
    // The loop ends on the first code that is not a row. Anything but SQLITE_DONE, a step over the
    // time limit included, means that only part of the rows was seen; the lines already added
    // stay, and one more says that the read broke off.
    if (rc != SQLITE_DONE) {
        problems.push_back("read failed: " + db.lastError());
    }
}

// Takes column 0 of the first row, for queries that yield one row, as an aggregate without GROUP
// BY does. A failed prepare falls through to the same test as a failed step, since neither code is
// SQLITE_ROW. A query that ends without a row is turned into SQLITE_CORRUPT, so it cannot pass for
// success. `out` is written only when KTO_OK is returned.
KTO_STATUS single(const Database& db, const std::string& sql, std::uint64_t& out) {
    Statement statement;
    int rc = statement.prepare(db, sql);
    if (rc == SQLITE_OK) {
        rc = statement.step();
    }
    if (rc != SQLITE_ROW) {
        return statusFromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    }
    out = static_cast<std::uint64_t>(statement.int64(0));
    return KTO_OK;
}

// Ids are unique and each entry has one parent, so over positive ids what is reachable from the
// root is a tree, and this ends on any rows: id 0 or a negative id would lead back to the root.
constexpr const char* kReachable =
    "WITH RECURSIVE reach(id, depth) AS ("
    " SELECT id, 1 FROM entries WHERE parent = 0 AND id > 0"
    " UNION ALL SELECT e.id, reach.depth + 1 FROM entries e JOIN reach ON e.parent = reach.id"
    " WHERE e.id > 0)";

// Each row one problem line, for the structure a store's rows must have. Each query follows
// kReachable.
constexpr const char* kProblemQueries[] = {
    " SELECT 'entry ' || e.id || ' \"' || e.name || '\" has a missing parent ' || e.parent"
    " FROM entries e LEFT JOIN entries p ON p.id = e.parent WHERE e.parent != 0 AND p.id IS NULL",
    " SELECT 'attribute \"' || a.name || '\" belongs to a missing entry ' || a.entry"
    " FROM attributes a LEFT JOIN entries e ON e.id = a.entry WHERE e.id IS NULL",
    " SELECT 'a value of entry ' || v.entry || ' belongs to a missing attribute ' || v.attr_seq"
    " FROM attribute_values v LEFT JOIN attributes a ON a.entry = v.entry AND a.seq = v.attr_seq"
    " WHERE a.entry IS NULL",
    " SELECT COUNT(*) || ' entries named \"' || name || '\" under entry ' || parent"
    " FROM entries GROUP BY parent, name HAVING COUNT(*) > 1",
    " SELECT 'entry ' || entry || ' has ' || COUNT(*) || ' attributes named \"' || name || '\"'"
    " FROM attributes GROUP BY entry, name HAVING COUNT(*) > 1",
    " SELECT unreached || ' entries are not reachable from the root' FROM (SELECT"
    " (SELECT COUNT(*) FROM entries) - (SELECT COUNT(*) FROM reach) AS unreached) WHERE unreached "
    "> 0",
};

// A column and the values it may hold; `row` names the row in a problem line.
struct ColumnRule {
    const char* table;
    // An SQL expression, not a column name: 'entry ' || id yields "entry 7" for the row with id 7.
    const char* row;
    const char* column;
    // An SQL condition that a good value meets. It must come out false, not NULL, for a bad one:
    // checkColumns selects by NOT (sound), and NOT NULL is NULL, which would drop the row from the
    // report.
    const char* sound;
    // Completes the sentence "... is not ...", so it is worded as a noun phrase.
    const char* expected;
};

// The storage class is tested as well as the range because SQLite's column types only suggest one:
// 1.5 stays a real in an INTEGER column and lies between 0 and 65535, so BETWEEN alone would
// accept it. For NULL the typeof test is false, and false AND NULL is false, so the row is still
// reported.
#define KTO_INTEGER_IN(column, low, high)                                                          \
    "typeof(" column ") = 'integer' AND " column " BETWEEN " #low " AND " #high
// The labels of the two attribute tables go through quote(), which writes a value as an SQL
// literal, so a text '1' can be told from the integer 1. The id of an entry needs none, being an
// INTEGER PRIMARY KEY and so an integer in each row.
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

// Runs one query per rule, which selects just the rows that break it. A tag of 5000000000 in entry
// 7 gives "entry 7: tag 5000000000 is not an integer from 0 to 4294967295".
void checkColumns(const Database& db, std::vector<std::string>& problems) {
    for (const ColumnRule& rule : kColumnRules) {
        // The offending value is cut to 40 characters after quoting, so a large blob or a long
        // text cannot fill the report.
        const std::string sql = std::string("SELECT ") + rule.row + ", substr(quote(" +
                                rule.column + "), 1, 40) FROM " + rule.table + " WHERE NOT (" +
                                rule.sound + ")";
        eachRow(db, sql, problems, [&](const Statement& row) {
            problems.push_back(std::string(row.text(0)) + ": " + rule.column + " " +
                               std::string(row.text(1)) + " is not " + rule.expected);
        });
    }
}

// Compares the size and form of each value with what its attribute's type calls for. The inner
// join passes over values without an attribute, which one of kProblemQueries reports.
void checkValues(const Database& db, std::vector<std::string>& problems) {
    eachRow(db,
            "SELECT a.entry, a.name, a.type, v.seq, v.bytes FROM attribute_values v"
            " JOIN attributes a ON a.entry = v.entry AND a.seq = v.attr_seq"
            " WHERE typeof(a.type) = 'integer' AND a.type BETWEEN 0 AND 65535",
            problems, [&](const Statement& row) {
                // The query lets through only types from 0 to 65535, so this cast loses nothing;
                // without that condition 65542 would be checked as type 6. checkColumns reports
                // the types left out here.
                const auto type = static_cast<std::uint16_t>(row.int64(2));
                const ValueForm form = intendedForm(type);
                const auto [bytes, size] = row.blob(4);
                if (!fitsForm(form, bytes, size)) {
                    const std::string expected = form == ValueForm::Text
                                                     ? "well-formed UTF-16 ending in its one NUL"
                                                     : std::to_string(widthOf(form)) + " bytes";
                    problems.push_back("entry " + std::to_string(row.int64(0)) + " attribute \"" +
                                       std::string(row.text(1)) + "\" value " +
                                       std::to_string(row.int64(3)) + ": " + std::to_string(size) +
                                       " bytes where type " + std::to_string(type) + " takes " +
                                       expected);
                }
            });
}

} // namespace

// Merges two queries sorted by entry id, one over the entries and one over the attributes joined
// to their values, so each is read once and only one entry is held at a time. `visit` gets the
// same StoredEntry object each time, refilled, so a visitor must copy what it keeps. A read error
// can come after some entries were visited, so they are the whole store only if KTO_OK is
// returned.
KTO_STATUS readStore(const std::string& path,
                     const std::function<void(const StoredEntry&)>& visit) {
    Database db;
    if (const KTO_STATUS status = openStoreDatabase(path, db); status != KTO_OK) {
        return status;
    }
    Statement entries;
    Statement attributes;
    // The last column tells whether parent, tag and key are really integers. int64 converts
    // whatever is stored, so a text 'abc' would read as 0 and look like a proper number.
    int rc = entries.prepare(db, "SELECT id, parent, name, class, tag, key,"
                                 " typeof(parent) = 'integer' AND typeof(tag) = 'integer'"
                                 " AND typeof(key) = 'integer' FROM entries ORDER BY id");
    if (rc == SQLITE_OK) {
        // The LEFT JOIN keeps an attribute that has no values, as one row whose bytes are NULL.
        // The sort order is what the merge relies on: entries ascending, and the rows of one
        // attribute next to each other.
        rc = attributes.prepare(
            db, "SELECT a.entry, a.seq, a.name, a.type, a.flag, v.bytes,"
                " typeof(a.type) = 'integer' AND typeof(a.flag) = 'integer' FROM attributes a"
                " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                " ORDER BY a.entry, a.seq, v.seq");
    }
    if (rc != SQLITE_OK) {
        return statusFromSqlite(rc);
    }
    // Holds the result of the attribute cursor's last step, which stands on the next row not yet
    // used. It is stepped once before the loop so that there is a row to compare with the first
    // entry.
    int attributeRow = attributes.step();
    StoredEntry entry;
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
            // An attribute with three values comes as three rows, of which only the first adds an
            // attribute. The test for an empty list makes the first row start one even if its seq
            // is -1, the value lastSeq begins with.
            if (entry.attributes.empty() || attributes.int64(1) != lastSeq) {
                StoredAttribute attribute;
                attribute.name = attributes.text(2);
                attribute.type = attributes.int64(3);
                attribute.flag = attributes.int64(4);
                attribute.integers = attributes.int64(6) != 0;
                entry.attributes.push_back(std::move(attribute));
                lastSeq = attributes.int64(1);
            }
            // NULL here stands for no value at all. A value of zero bytes is not NULL and is kept
            // as an empty one.
            if (!attributes.isNull(5)) {
                const auto [data, size] = attributes.blob(5);
                entry.attributes.back().values.emplace_back(data, data + size);
            }
            attributeRow = attributes.step();
        }
        visit(entry);
    }
    if (rc != SQLITE_DONE) {
        return statusFromSqlite(rc);
    }
    // SQLITE_ROW is fine here: rows left over belong to ids above the last entry. Any other code
    // but SQLITE_DONE is a failed step, which the inner loops take for the end of the attributes,
    // so without this test entries lacking some of theirs would pass as complete.
    if (attributeRow != SQLITE_ROW && attributeRow != SQLITE_DONE) {
        return statusFromSqlite(attributeRow);
    }
    return KTO_OK;
}

// Fills the totals one query at a time, so after a failure `out` holds those taken before it.
KTO_STATUS countStore(const std::string& path, StoreCounts& out) {
    Database db;
    if (const KTO_STATUS status = openStoreDatabase(path, db); status != KTO_OK) {
        return status;
    }
    db.limitStepTime(kWholeStoreStepLimit);
    // The plain counts take in rows that hang from nothing, while the depth covers only what is
    // reachable from the root, with top-level entries at depth 1. SUM and MAX over no rows give
    // NULL, which COALESCE turns into 0 for an empty store.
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

// An empty result means that no problem was found. The checks build on nothing from each other, so
// one that fails adds its line and the rest still run.
std::vector<std::string> checkStore(const std::string& path) {
    std::vector<std::string> problems;
    Database db;
    bool badIds = false;
    // The reader's own validation first: what it refuses is never "ok".
    if (const KTO_STATUS status = openStoreDatabase(path, db, &badIds); status != KTO_OK) {
        problems.push_back(path + ": " + std::string(statusText(status)));
        return problems;
    }
    db.limitStepTime(kWholeStoreStepLimit);
    if (badIds) {
        problems.push_back(path + ": not a store: it has entry ids below 1");
    }
    // SQLite answers with the single row "ok" for a sound file and otherwise with a row for each
    // fault, so only the other texts become problems.
    eachRow(db, "PRAGMA integrity_check", problems, [&](const Statement& row) {
        if (row.text(0) != "ok") {
            problems.push_back("integrity: " + std::string(row.text(0)));
        }
    });
    for (const char* query : kProblemQueries) {
        eachRow(db, std::string(kReachable) + query, problems,
                [&](const Statement& row) { problems.emplace_back(row.text(0)); });
    }
    checkColumns(db, problems);
    checkValues(db, problems);
    return problems;
}

} // namespace kto::tool
