/*
 * Serves a PostgreSQL store to the tool in three ways: walking its entries, counting its contents
 * and listing its problems. Each of these functions opens a Snapshot of its own first, so the
 * queries of one call agree with one another even while others write to the store. Large results
 * come through Cursor, which needs the transaction that Snapshot leaves open; the other queries
 * are read whole. Reading and counting hand the first failure back as a status, while checking
 * turns failures into problem lines.
 */
#include "PgStoreTool.h"

#include "KtoText.h"
#include "KtoValue.h"
#include "StoreChecks.h"
#include "postgres/PgConnection.h"
#include "postgres/PgStore.h"

namespace kto::pg {
namespace {

// This number is both the FETCH size and the test for the last batch, so the two must stay the
// same. It also bounds how many rows a cursor holds in memory at once.
constexpr int kBatchRows = 20000;

// A whole store read in one snapshot: a session of its own, on the store's schema only, inside
// one REPEATABLE READ READ ONLY transaction. A read takes as long as the store's size asks.
class Snapshot {
public:
    // Each step runs only if those before it succeeded, and the first failure is what the caller
    // gets. The schema has to be found and validated before the search path can point at it. The
    // transaction stays open on return, for the cursors and queries that follow.
    KTO_STATUS open(const std::string& conninfo) {
        ConnectionParameters parameters;
        if (const KTO_STATUS status = parseLocation(conninfo, parameters); status != KTO_OK) {
            return status;
        }
        KTO_STATUS status =
            conn_.open(withTimeouts(std::move(parameters)), Connection::Session::Writing);
        std::string schema;
        if (status == KTO_OK) {
            status = storeSchema(conn_, schema);
        }
        if (status == KTO_OK) {
            status = validateStore(conn_, schema);
        }
        if (status == KTO_OK) {
            // The tool's queries name the tables unqualified, as in a store file.
            const std::string setup = "SET search_path = " + conn_.quoteIdentifier(schema) +
                                      "; BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
            status = conn_.exec(setup.c_str());
        }
        return status;
    }
    PGconn* get() const { return conn_.get(); }
    Connection& connection() { return conn_; }

private:
    Connection conn_;
};

// Rows of one query, fetched a batch at a time through a cursor, in binary.
class Cursor {
public:
    // A cursor declared without WITH HOLD lives only inside a transaction, so the connection must
    // come from an opened Snapshot. The name goes into the SQL unquoted: it must be a plain
    // identifier, and differ from that of another cursor open on the same connection. A failed
    // DECLARE is kept in status_ and makes the first next() return false.
    Cursor(Connection& conn, std::string name, const std::string& sql)
        : conn_(conn), name_(std::move(name)) {
        status_ = conn_.exec(("DECLARE " + name_ + " BINARY NO SCROLL CURSOR FOR " + sql).c_str());
    }
    // Moves to the next row; false after the last or on a failure (then status() says which).
    bool next() {
        // With row_ at -1 and rows_ at 0, the first call falls through to a fetch. For 45000 rows
        // the batches are 20000, 20000 and 5000, and the short third one sets done_. For 40000
        // rows a third fetch is needed, which brings none and ends the walk.
        if (++row_ < rows_) {
            return true;
        }
        // PostgreSQL refuses further commands in a transaction after one has failed, so a failed
        // cursor does not try to fetch again.
        if (done_ || status_ != KTO_OK) {
            return false;
        }
        const std::string fetch = "FETCH " + std::to_string(kBatchRows) + " FROM " + name_;
        if ((status_ = conn_.exec(fetch.c_str(), &batch_)) != KTO_OK) {
            return false;
        }
        rows_ = PQntuples(batch_.get());
        row_ = 0;
        done_ = rows_ < kBatchRows;
        return rows_ > 0;
    }
    KTO_STATUS status() const { return status_; }
    std::int64_t int64(int column) const { return int64At(batch_.get(), row_, column); }
    std::int32_t int32(int column) const { return int32At(batch_.get(), row_, column); }
    // This is a view and not a copy, so use or copy it before next() replaces the batch.
    std::string_view bytes(int column) const { return bytesAt(batch_.get(), row_, column); }
    bool isNull(int column) const { return PQgetisnull(batch_.get(), row_, column) != 0; }

private:
    // Held by reference, so the Snapshot that owns the connection must outlive the cursor. The
    // functions below ensure this by declaring the Snapshot first.
    Connection& conn_;
    std::string name_;
    Result batch_;
    KTO_STATUS status_ = KTO_OK;
    int rows_ = 0;
    int row_ = -1;
    bool done_ = false;
};

// Each row's first column as text.
KTO_STATUS eachLine(Connection& conn, const std::string& sql, std::vector<std::string>& lines) {
    // Lines are appended, so the results of several queries gather in one list. A failure adds its
    // own line and also returns the status, which lets the caller stop: the transaction is then of
    // no more use.
    Result result;
    if (const KTO_STATUS status = conn.query(sql, {}, result); status != KTO_OK) {
        lines.push_back("query failed: " + conn.lastError());
        return status;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        lines.emplace_back(PQgetvalue(result.get(), row, 0));
    }
    return KTO_OK;
}

} // namespace

KTO_STATUS readStore(const std::string& conninfo,
                     const std::function<void(const tool::StoredEntry&)>& visit) {
    Snapshot snapshot;
    if (const KTO_STATUS status = snapshot.open(conninfo); status != KTO_OK) {
        return status;
    }
    // Both cursors are open at once in the same transaction and are merged in one pass. That works
    // only because both are ordered by entry id.
    Cursor entries(snapshot.connection(), "kto_entries",
                   "SELECT id, parent, name, class, tag, key FROM entries ORDER BY id");
    // The LEFT JOIN keeps an attribute that has no values, as one row with null bytes. An
    // attribute with three values gives three rows, which the loop below folds back into one.
    Cursor attributes(snapshot.connection(), "kto_attributes",
                      "SELECT a.entry, a.seq, a.name, a.type, a.flag, v.bytes FROM attributes a"
                      " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                      " ORDER BY a.entry, a.seq, v.seq");
    // The attributes cursor stays one row ahead: attributeRow says whether it stands on a row not
    // yet used.
    bool attributeRow = attributes.next();
    // One object is reused for all entries, so the visitor must copy what it wants to keep after
    // it returns.
    tool::StoredEntry entry;
    while (entries.next()) {
        entry.id = entries.int64(0);
        entry.parent = entries.int64(1);
        entry.name = toUtf16(entries.bytes(2));
        entry.className = entries.bytes(3);
        entry.tag = entries.int64(4);
        entry.key = entries.int64(5);
        entry.attributes.clear();
        // Attributes of entries that do not exist are passed over; the check reports them.
        while (attributeRow && attributes.int64(0) < entry.id) {
            attributeRow = attributes.next();
        }
        std::int32_t lastSeq = -1;
        while (attributeRow && attributes.int64(0) == entry.id) {
            // A change of seq starts a new attribute. Rows with seq 0, 0 and 1, the last with null
            // bytes, become two attributes: the first with two values, the second with none.
            if (entry.attributes.empty() || attributes.int32(1) != lastSeq) {
                tool::StoredAttribute attribute;
                attribute.name = attributes.bytes(2);
                attribute.type = attributes.int32(3);
                attribute.flag = attributes.int32(4);
                entry.attributes.push_back(std::move(attribute));
                lastSeq = attributes.int32(1);
            }
            if (!attributes.isNull(5)) {
                const std::string_view bytes = attributes.bytes(5);
                entry.attributes.back().values.emplace_back(bytes.begin(), bytes.end());
            }
            attributeRow = attributes.next();
        }
        visit(entry);
    }
    // The loop ends the same way after the last row and after a failure, so both cursors are
    // asked. Entries may already have been visited when a failure is returned.
    if (entries.status() != KTO_OK) {
        return entries.status();
    }
    return attributes.status();
}

KTO_STATUS countStore(const std::string& conninfo, tool::StoreCounts& out) {
    Snapshot snapshot;
    if (const KTO_STATUS status = snapshot.open(conninfo); status != KTO_OK) {
        return status;
    }
    // COALESCE turns the NULL that sum and max give over no rows into 0, so an empty store still
    // yields numbers to parse. If a query fails, the counts before it are already written.
    const std::pair<std::uint64_t*, std::string> queries[] = {
        {&out.entries, "SELECT count(*) FROM entries"},
        {&out.attributes, "SELECT count(*) FROM attributes"},
        {&out.values, "SELECT count(*) FROM attribute_values"},
        {&out.valueBytes, "SELECT COALESCE(sum(length(bytes)), 0) FROM attribute_values"},
        {&out.topLevel, "SELECT count(*) FROM entries WHERE parent = 0"},
        {&out.depth, std::string(tool::kReachable) + " SELECT COALESCE(max(depth), 0) FROM reach"},
    };
    for (const auto& [count, sql] : queries) {
        Result result;
        if (const KTO_STATUS status = snapshot.connection().query(sql, {}, result);
            status != KTO_OK) {
            return status;
        }
        *count = std::stoull(PQgetvalue(result.get(), 0, 0));
    }
    return KTO_OK;
}

std::vector<std::string> checkStore(const std::string& conninfo, const std::string& shown) {
    std::vector<std::string> problems;
    Snapshot snapshot;
    if (const KTO_STATUS status = snapshot.open(conninfo); status != KTO_OK) {
        problems.push_back(shown + ": " + std::string(statusText(status)));
        return problems;
    }
    Connection& conn = snapshot.connection();
    // Each problem query is written against the shared WITH clause in front of it and returns
    // finished lines. The first failure ends the check, keeping the problems found so far.
    for (const char* query : tool::kProblemQueries) {
        if (eachLine(conn, std::string(tool::kReachable) + query, problems) != KTO_OK) {
            return problems;
        }
    }
    // The tables' checks keep numbers in range; a store made by other means may lack them.
    if (eachLine(conn,
                 "SELECT 'entry ' || id || ': tag ' || tag || ' is out of range' FROM entries"
                 " WHERE tag NOT BETWEEN 0 AND 4294967295 UNION ALL"
                 " SELECT 'entry ' || entry || ' attribute ' || seq || ': type ' || type ||"
                 " ' or flag ' || flag || ' is out of range' FROM attributes"
                 " WHERE type NOT BETWEEN 0 AND 65535 OR flag NOT BETWEEN 0 AND 65535",
                 problems) != KTO_OK) {
        return problems;
    }
    // The range condition protects the cast to 16 bits below, where a type of 65536 would turn
    // into 0 and be judged by the wrong form. The rows it leaves out were reported by the range
    // query above.
    Cursor values(conn, "kto_values",
                  "SELECT a.entry, a.name, a.type, v.seq, v.bytes FROM attribute_values v"
                  " JOIN attributes a ON a.entry = v.entry AND a.seq = v.attr_seq"
                  " WHERE a.type BETWEEN 0 AND 65535");
    while (values.next()) {
        const std::string_view bytes = values.bytes(4);
        std::string problem = tool::valueProblem(
            values.int64(0), values.bytes(1), static_cast<std::uint16_t>(values.int32(2)),
            values.int32(3), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (!problem.empty()) {
            problems.push_back(std::move(problem));
        }
    }
    // A failed read ends the loop just as the last row does, so without this line a partial check
    // would look complete.
    if (values.status() != KTO_OK) {
        problems.push_back("read failed: " + conn.lastError());
    }
    return problems;
}

} // namespace kto::pg
