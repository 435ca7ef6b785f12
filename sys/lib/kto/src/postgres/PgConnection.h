// A small RAII layer over libpq for the PostgreSQL store: a checked location, one connection
// with deadlines on every exchange, and results read in binary. Nothing here throws for a
// server's failure: every call returns the library's status.
#pragma once

#include "KtoSystem.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kto::pg {

struct ResultClearer {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// A location's connection string as libpq parsed it: keyword and value pairs, without any the
// location left unset.
struct ConnectionParameters {
    std::vector<std::pair<std::string, std::string>> keywords;
};

// Parses a libpq keyword/value string or postgresql:// URI. A location that carries a password
// is refused (KTO_E_CREDENTIALS_IN_LOCATION): passwords come from libpq's own means only. libpq's
// message is never kept, since it may quote the location.
KTO_STATUS parseLocation(const std::string& conninfo, ConnectionParameters& out);

// What may be shown of a location: the keywords that say which server and store (host, port,
// database, service, schema), never a password or any other setting. For a location libpq
// cannot read, a placeholder.
std::string describeLocation(const std::string& conninfo);

// The same parameters with the keywords that bound every wait added where the location leaves
// them unset: connect_timeout, TCP keepalives and a TCP user timeout.
ConnectionParameters withTimeouts(ConnectionParameters parameters);

// How long one exchange with the server may take before the connection is given up.
inline constexpr std::chrono::milliseconds kExchangeTimeout{5000};
// The server's own limit on one statement, below the exchange timeout so a slow statement is
// cancelled by the server and the connection stays usable.
inline constexpr int kStatementTimeoutMs = 4000;

class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects (libpq walks a multi-host list in order, honouring target_session_attrs) and sets
    // the session up. Nothing is printed: the server's notices are dropped.
    // A reading session is read-only and has every exchange bounded; a writing one waits as
    // long as its statements take.
    enum class Session { Reading, Writing };
    KTO_STATUS open(const ConnectionParameters& parameters, Session session = Session::Reading);
    void close() noexcept;
    bool isOpen() const noexcept { return conn_ != nullptr; }
    PGconn* get() const noexcept { return conn_.get(); }

    // One or more statements without parameters; the last result is kept in `out` if given.
    KTO_STATUS exec(const char* sql, Result* out = nullptr);
    KTO_STATUS prepare(const char* name, const std::string& sql, int parameterCount);
    // Runs a prepared statement with text parameters; rows come back in binary.
    KTO_STATUS run(const char* name, const std::vector<const char*>& parameters, Result& out);
    // A statement with text parameters, not prepared; rows in text.
    KTO_STATUS query(const std::string& sql, const std::vector<const char*>& parameters,
                     Result& out);
    // Reads the rows of `select` (a query without parameters) through a cursor of the open
    // transaction, `batchRows` at a time, in binary. Each batch is one FETCH, bounded by the
    // statement timeout and by its own exchange timeout, so a long read is never cut short for
    // its length while a server that stops answering fails it as any exchange. A few FETCHes
    // are in flight at once (libpq's pipeline mode): the server reads the next batch while
    // `take` handles the last. `take` gets the batches in order and returns false to stop.
    KTO_STATUS readInBatches(const std::string& select, int batchRows,
                             const std::function<bool(const PGresult*)>& take);

    // The server's message on the last failed statement. Never a connection's failure: libpq's
    // message on those may name the location.
    std::string lastError() const;

    // The identifier quoted for SQL, or empty when libpq cannot quote it.
    std::string quoteIdentifier(std::string_view name) const;
    // The literal quoted for SQL, or empty when libpq cannot quote it.
    std::string quoteLiteral(std::string_view text) const;
    // `parameters` made to reach the server this connection reached, whichever of several
    // hosts that was, so that another session can share this one's snapshot.
    ConnectionParameters sameServer(ConnectionParameters parameters) const;

private:
    struct ConnectionCloser {
        void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
    };
    // Waits for every result of what was sent, within the exchange timeout. A timeout or a lost
    // connection closes the connection: a server that stopped answering is not asked again.
    KTO_STATUS collect(Result* out);
    // collect() after libpq's send gave `sent`; what could not be sent closes the connection,
    // whose state is then unknown.
    KTO_STATUS collectSent(int sent, Result* out);
    // collectSent() for a statement that gives rows: `out` holds its result.
    KTO_STATUS collectRows(int sent, Result& out);
    // Waits until libpq can hand out its next result without blocking, then takes it (null at
    // the end of a statement's results). False when the deadline passed or the connection was
    // lost: then the connection is closed.
    bool awaitResult(std::chrono::steady_clock::time_point deadline, Result& out);
    // In pipeline mode: the next statement's result, with the end of its results taken too.
    KTO_STATUS nextPipelined(Result& out);

    std::unique_ptr<PGconn, ConnectionCloser> conn_;
    bool bounded_ = true;
};

// The store's schema for an open connection: the first schema of its search_path, or "kto"
// when nothing (location, service file, PGOPTIONS, role or database) sets one.
KTO_STATUS storeSchema(Connection& conn, std::string& schema);

// Reads from binary result fields.
std::int64_t int64At(const PGresult* result, int row, int column) noexcept;
std::int32_t int32At(const PGresult* result, int row, int column) noexcept;
std::string_view bytesAt(const PGresult* result, int row, int column) noexcept;

// The library's status for a failed result's SQLSTATE.
KTO_STATUS statusFromSqlState(const char* sqlState) noexcept;

} // namespace kto::pg
