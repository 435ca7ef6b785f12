/*
 * Opens a store database and runs fixed queries over its entries, attributes and values tables.
 * checkStore turns what the queries find into a list of messages and carries on after a query
 * fails, while countStore needs every number and throws at the first failure. Both open the
 * database through openOrThrow and share one recursive query that walks the tree down from parent
 * 0.
 */
#include "StoreCheck.h"

#include "KtoText.h"
#include "SqliteStore.h"
#include "ValueForms.h"

#include <stdexcept>

namespace ktostore {
namespace {

using kto::sqlite::Database;
using kto::sqlite::Statement;

void openOrThrow(const std::filesystem::path& store, Database& db) {
    if (const KTO_STATUS status = kto::openStoreDatabase(store.string(), db); status != KTO_OK) {
        // Indexed by the negated status, so a status of -2 gives "file missing". The empty first
        // string only fills slot 0, which the range test below leaves out, and a status outside -1
        // to -7 gets the general wording.
        static const char* const reasons[] = {"",
                                              "no data source",
                                              "file missing",
                                              "not an SQLite file",
                                              "not a store",
                                              "unknown schema version",
                                              "locked",
                                              "truncated or corrupt"};
        const int index = -status;
        throw std::runtime_error(store.string() + ": " +
                                 (index > 0 && index < 8 ? reasons[index] : "cannot be opened"));
    }
}

// Runs `sql` and hands each row to `row`; a failed query is itself a problem.
template <typename Row>
void eachRow(const Database& db, const char* sql, std::vector<std::string>& problems, Row&& row) {
    Statement statement;
    if (statement.prepare(db, sql) != SQLITE_OK) {
        problems.push_back(std::string("query failed: ") + db.lastError());
        return;
    }
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        row(statement);
    }
    // The loop stops at the first result that is not a row, and only SQLITE_DONE means that the
    // table was read to its end. Problems already reported from earlier rows are kept.
    if (rc != SQLITE_DONE) {
        problems.push_back(std::string("read failed: ") + db.lastError());
    }
}

// Reads the first column of the first row. It suits aggregate queries without GROUP BY, which give
// one row even over an empty table; no row at all counts as a failure here.
std::uint64_t single(const Database& db, const char* sql) {
    Statement statement;
    if (statement.prepare(db, sql) != SQLITE_OK || statement.step() != SQLITE_ROW) {
        throw std::runtime_error(std::string("query failed: ") + db.lastError());
    }
    return static_cast<std::uint64_t>(statement.int64(0));
}

// Starts from the entries whose parent is 0, at depth 1, and adds children one level at a time: a
// chain of three entries gets depths 1, 2 and 3. Two entries that name each other as parent are
// never joined to it, so they stay out of reach.
constexpr const char* kReachable =
    "WITH RECURSIVE reach(id, depth) AS ("
    " SELECT id, 1 FROM entries WHERE parent = 0"
    " UNION ALL SELECT e.id, reach.depth + 1 FROM entries e JOIN reach ON e.parent = reach.id)";

} // namespace

std::vector<std::string> checkStore(const std::filesystem::path& store) {
    std::vector<std::string> problems;
    Database db;
    try {
        openOrThrow(store, db);
    } catch (const std::runtime_error& error) {
        // Nothing below can run without an open database, so this is then the only message.
        problems.push_back(error.what());
        return problems;
    }
    eachRow(db, "PRAGMA integrity_check", problems, [&](const Statement& row) {
        if (row.text(0) != "ok") {
            problems.push_back("integrity: " + std::string(row.text(0)));
        }
    });
    // Parent 0 stands for the root and has no row of its own, so it is left out; for other parents
    // the LEFT JOIN gives NULL where no such entry exists.
    eachRow(db,
            "SELECT e.id, e.name, e.parent FROM entries e LEFT JOIN entries p ON p.id = e.parent"
            " WHERE e.parent != 0 AND p.id IS NULL",
            problems, [&](const Statement& row) {
                problems.push_back("entry " + std::to_string(row.int64(0)) + " \"" +
                                   std::string(row.text(1)) + "\" has a missing parent " +
                                   std::to_string(row.int64(2)));
            });
    eachRow(db,
            "SELECT a.entry, a.name FROM attributes a LEFT JOIN entries e ON e.id = a.entry"
            " WHERE e.id IS NULL",
            problems, [&](const Statement& row) {
                problems.push_back("attribute \"" + std::string(row.text(1)) +
                                   "\" belongs to a missing entry " + std::to_string(row.int64(0)));
            });
    // A value is tied to its attribute by the pair of entry and sequence number, so both must
    // match.
    eachRow(db,
            "SELECT v.entry, v.attr_seq FROM attribute_values v LEFT JOIN attributes a"
            " ON a.entry = v.entry AND a.seq = v.attr_seq WHERE a.entry IS NULL",
            problems, [&](const Statement& row) {
                problems.push_back("a value of entry " + std::to_string(row.int64(0)) +
                                   " belongs to a missing attribute " +
                                   std::to_string(row.int64(1)));
            });
    // Gives one message for each repeated name, not one for each entry: three equal names under
    // one parent are reported once, with the count 3.
    eachRow(db,
            "SELECT parent, name, COUNT(*) FROM entries GROUP BY parent, name HAVING COUNT(*) > 1",
            problems, [&](const Statement& row) {
                problems.push_back(std::to_string(row.int64(2)) + " entries named \"" +
                                   std::string(row.text(1)) + "\" under entry " +
                                   std::to_string(row.int64(0)));
            });
    // Subtracts the reached entries from all entries, so 10 entries with 7 reached give 3. An
    // entry with a missing parent is counted here as well as reported above, and so are its
    // descendants.
    const std::string unreachable =
        std::string(kReachable) +
        " SELECT (SELECT COUNT(*) FROM entries) - (SELECT COUNT(*) FROM reach)";
    eachRow(db, unreachable.c_str(), problems, [&](const Statement& row) {
        if (row.int64(0) > 0) {
            problems.push_back(std::to_string(row.int64(0)) +
                               " entries are not reachable from the root");
        }
    });
    // The inner join passes over values without an attribute, which have no type to check against
    // and were reported above.
    eachRow(db,
            "SELECT a.entry, a.name, a.type, v.seq, v.bytes FROM attribute_values v"
            " JOIN attributes a ON a.entry = v.entry AND a.seq = v.attr_seq",
            problems, [&](const Statement& row) {
                const auto type = static_cast<std::uint32_t>(row.int64(2));
                const ValueForm form = intendedForm(type);
                const auto [bytes, size] = row.blob(4);
                // A 2-byte value of type 6 fails here and reads "2 bytes where type 6 takes 4
                // bytes". Hex fits any bytes, so widthOf below is asked only about fixed-width
                // forms.
                if (!fitsForm(form, bytes, size)) {
                    const std::string expected = form == ValueForm::Text
                                                     ? "NUL-terminated UTF-16"
                                                     : std::to_string(widthOf(form)) + " bytes";
                    problems.push_back("entry " + std::to_string(row.int64(0)) + " attribute \"" +
                                       std::string(row.text(1)) + "\" value " +
                                       std::to_string(row.int64(3)) + ": " + std::to_string(size) +
                                       " bytes where type " + std::to_string(type) + " takes " +
                                       expected);
                }
            });
    return problems;
}

StoreCounts countStore(const std::filesystem::path& store) {
    Database db;
    openOrThrow(store, db);
    StoreCounts counts;
    counts.entries = single(db, "SELECT COUNT(*) FROM entries");
    counts.attributes = single(db, "SELECT COUNT(*) FROM attributes");
    counts.values = single(db, "SELECT COUNT(*) FROM attribute_values");
    // SUM over no rows is NULL, which COALESCE turns into 0 for a store without values.
    counts.valueBytes = single(db, "SELECT COALESCE(SUM(LENGTH(bytes)), 0) FROM attribute_values");
    counts.topLevel = single(db, "SELECT COUNT(*) FROM entries WHERE parent = 0");
    // Measures only entries reached from parent 0, and is 0 when there are none.
    counts.depth = single(
        db, (std::string(kReachable) + " SELECT COALESCE(MAX(depth), 0) FROM reach").c_str());
    return counts;
}

} // namespace ktostore
