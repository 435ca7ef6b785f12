/*
 * Reads a PostgreSQL store through libpq: it parses the location, opens the connection, runs
 * statements and turns failures into KTO_STATUS codes. A statement is sent without waiting, and
 * its results are then gathered through awaitResult, which flushes, waits on the socket and holds
 * bounded sessions to a deadline. When the exchange breaks down the connection is closed, so an
 * empty conn_ means it is lost and later calls answer KTO_E_UNREACHABLE. Large reads go through
 * readInBatches, which keeps several fetches from one cursor under way in a pipeline. The free
 * functions at the end find the store's schema and decode binary results.
 */
#include "postgres/PgConnection.h"

#include "FailureDetail.h"
#include "SocketWait.h"
#include "postgres/PgSchema.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace kto::pg {
namespace {

struct OptionsFreer {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};

// Keywords a location may set, with the values bounding every wait when it does not.
struct Bound {
    const char* keyword;
    const char* value;
    int upperLimit; // a larger value (or 0, waiting forever) is replaced; 0: any value is kept
};
// Only connect_timeout has a ceiling: 30 or 0 becomes 3, while 7 is kept. The connect and
// keepalive times are in seconds, tcp_user_timeout is in milliseconds.
constexpr Bound kBounds[] = {
    {"connect_timeout", "3", 10},    {"keepalives", "1", 0},       {"keepalives_idle", "5", 0},
    {"keepalives_interval", "2", 0}, {"keepalives_count", "2", 0}, {"tcp_user_timeout", "5000", 0},
};

// Given to libpq in place of its default, which prints notices to stderr.
void ignoreNotice(void*, const char*) {}

bool containsNoCase(std::string_view text, std::string_view words) {
    return std::search(text.begin(), text.end(), words.begin(), words.end(), [](char a, char b) {
               // The casts matter: std::tolower is undefined for a negative char, which a message
               // in UTF-8 can contain.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// Whether a line of the message says `"NAME" does not exist` of the kind of object `what` names.
bool saysMissing(std::string_view message, std::string_view what) {
    for (std::size_t at = message.find(what); at != std::string_view::npos;
         at = message.find(what, at + 1)) {
        // Only the rest of the same line counts, so words from a later line are not joined to this
        // name. For `database "x" does not exist` the search starts at `database`.
        const std::string_view rest = message.substr(at, message.find('\n', at) - at);
        if (rest.find("\" does not exist") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Why the server would not let us in. libpq keeps no SQLSTATE of a refused connection, so the
// server's own sentence says which (PostgreSQL's words, as its messages are unless the server
// speaks another language); libpq says itself when a password was asked for and none found.
// What is not recognised is taken for a server that could not be reached.
KTO_STATUS statusOfFailedConnection(PGconn* conn) {
    // libpq returns no connection object only when it cannot allocate one.
    if (conn == nullptr) {
        return KTO_E_INTERNAL;
    }
    // Asked first because it does not depend on the wording or language of the message.
    if (PQconnectionNeedsPassword(conn)) {
        return KTO_E_AUTHENTICATION;
    }
    const std::string_view message = PQerrorMessage(conn);
    if (saysMissing(message, "database \"")) {
        return KTO_E_NO_DATABASE;
    }
    if (containsNoCase(message, "permission denied for database") ||
        containsNoCase(message, "connect privilege")) {
        return KTO_E_PERMISSION;
    }
    static constexpr std::string_view kRefusals[] = {
        "authentication failed", "no pg_hba.conf entry", "pg_hba.conf rejects",
        "is not permitted to log in", "no password supplied"};
    for (const std::string_view refusal : kRefusals) {
        if (containsNoCase(message, refusal)) {
            return KTO_E_AUTHENTICATION;
        }
    }
    // An unknown role counts as a refused login, the same as a wrong password.
    if (saysMissing(message, "role \"")) {
        return KTO_E_AUTHENTICATION;
    }
    // A password was sent and the server still said no, in words of another language.
    return PQconnectionUsedPassword(conn) ? KTO_E_AUTHENTICATION : KTO_E_UNREACHABLE;
}

// The first schema of a search_path setting, as the server would read it: unquoted names
// fold to lower case, "$user" is the session's user.
std::string firstSchema(std::string_view path, std::string_view user) {
    std::size_t i = path.find_first_not_of(" \t");
    // A blank setting names no schema. storeSchema turns the empty result into KTO_E_NOT_STORE.
    if (i == std::string_view::npos) {
        return {};
    }
    std::string name;
    if (path[i] == '"') {
        for (++i; i < path.size(); ++i) {
            if (path[i] == '"') {
                // Inside quotes a doubled quote stands for one: `"a""b", public` gives a"b. A
                // single quote ends the name.
                if (i + 1 < path.size() && path[i + 1] == '"') {
                    name.push_back('"');
                    ++i;
                    continue;
                }
                break;
            }
            name.push_back(path[i]);
        }
    } else {
        const std::size_t end = path.find(',', i);
        // Without a comma the whole rest is the name. `Data , public` gives "Data " here, then
        // "Data" once trimmed and "data" once folded.
        std::string_view raw = path.substr(i, end == std::string_view::npos ? end : end - i);
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) {
            raw.remove_suffix(1);
        }
        for (const char c : raw) {
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    // Compared after unquoting, so the quoted and the bare spelling both give the session's user.
    return name == "$user" ? std::string(user) : name;
}

} // namespace

// The keywords a connection string sets, the password left out; false when libpq cannot
// read it. libpq's message is never kept, since it may quote the string.
bool readKeywords(const std::string& conninfo, ConnectionParameters& out, bool& password) {
    out.keywords.clear();
    password = false;
    char* message = nullptr;
    std::unique_ptr<PQconninfoOption, OptionsFreer> options(
        PQconninfoParse(conninfo.c_str(), &message));
    // Freed before the result is looked at, so it is released whether or not the parse succeeded.
    // PQfreemem accepts null.
    PQfreemem(message);
    if (!options) {
        return false;
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        // The array lists the keywords libpq knows, with a null value for those the string does
        // not set.
        if (option->val == nullptr) {
            continue;
        }
        if (std::strcmp(option->keyword, "password") == 0) {
            password = true;
        } else {
            out.keywords.emplace_back(option->keyword, option->val);
        }
    }
    return true;
}

KTO_STATUS parseLocation(const std::string& conninfo, ConnectionParameters& out) {
    bool password = false;
    if (!readKeywords(conninfo, out, password)) {
        return KTO_E_NO_SOURCE;
    }
    if (password) {
        // The other keywords are dropped too, so a refused location leaves nothing a caller could
        // connect with.
        out.keywords.clear();
        return KTO_E_CREDENTIALS_IN_LOCATION;
    }
    return KTO_OK;
}

// Builds the text from a fixed list of keywords, in the order of that list and not of the string.
// Other settings, such as the user, do not appear.
std::string describeLocation(const std::string& conninfo) {
    ConnectionParameters parameters;
    bool password = false;
    if (!readKeywords(conninfo, parameters, password)) {
        return "(a location libpq cannot read)";
    }
    static constexpr std::string_view kShown[] = {"host", "hostaddr", "port", "dbname", "service"};
    std::string text;
    const auto add = [&](const std::string& part) { text += text.empty() ? part : " " + part; };
    for (const std::string_view shown : kShown) {
        for (const auto& [keyword, value] : parameters.keywords) {
            if (keyword == shown) {
                add(keyword + "=" + value);
            }
        }
    }
    for (const auto& [keyword, value] : parameters.keywords) {
        // Of `options` only the schema setting is shown, up to the next space: `-c
        // search_path=data -c jit=off` gives `search_path=data`.
        if (const auto path = value.find("search_path=");
            keyword == "options" && path != std::string::npos) {
            add(value.substr(path, value.find(' ', path) == std::string::npos
                                       ? std::string::npos
                                       : value.find(' ', path) - path));
        }
    }
    return text;
}

// Works on its own copy, so the caller's parameters stay as the location gave them.
ConnectionParameters withTimeouts(ConnectionParameters parameters) {
    for (const Bound& bound : kBounds) {
        bool present = false;
        for (auto& [keyword, value] : parameters.keywords) {
            if (keyword == bound.keyword) {
                present = true;
                if (bound.upperLimit > 0) {
                    // Text that is not a number reads as 0 here and so gets the bounded value as
                    // well.
                    const int given = std::atoi(value.c_str());
                    if (given <= 0 || given > bound.upperLimit) {
                        value = bound.value;
                    }
                }
            }
        }
        if (!present) {
            parameters.keywords.emplace_back(bound.keyword, bound.value);
        }
    }
    // libpq uses this name only when no application_name is set, so a location can still choose
    // its own.
    parameters.keywords.emplace_back("fallback_application_name", "kto");
    return parameters;
}

// Closes any earlier connection first, so after a failure the object holds none. Connecting itself
// blocks, which is why the parameters should have passed through withTimeouts.
KTO_STATUS Connection::open(const ConnectionParameters& parameters, Session session) {
    close();
    bounded_ = session == Session::Reading;
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    // The arrays only point into the strings of `parameters`, which stay alive during the connect
    // call.
    for (const auto& [keyword, value] : parameters.keywords) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    // libpq finds the end of both arrays by a null keyword.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The last argument, 0, makes libpq take dbname as a plain name and not expand it as a
    // connection string.
    conn_.reset(PQconnectdbParams(keywords.data(), values.data(), 0));
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
        // Both the status and the detail come from the connection object, so they must be read
        // before close() frees it.
        const KTO_STATUS status = statusOfFailedConnection(conn_.get());
        if (conn_) {
            noteFailureDetail(PQerrorMessage(conn_.get()));
        }
        close();
        return status;
    }
    PQsetNoticeProcessor(conn_.get(), ignoreNotice, nullptr);
    // Only a Reading session gets the limits below. Any other stays in blocking mode and waits
    // without a deadline.
    if (!bounded_) {
        return KTO_OK;
    }
    // In this mode a send does not block on a full socket. What could not be written stays in
    // libpq's buffer until awaitResult flushes it.
    if (PQsetnonblocking(conn_.get(), 1) != 0) {
        close();
        return KTO_E_UNREACHABLE;
    }
    // A walk asks many small questions: workers and compiled plans cost more than they save.
    const std::string setup = "SET statement_timeout = " + std::to_string(kStatementTimeoutMs) +
                              "; SET default_transaction_read_only = on"
                              "; SET max_parallel_workers_per_gather = 0; SET jit = off";
    // The four settings travel as one message and give four results, which exec reads to the end.
    // If one fails, its status is returned.
    return exec(setup.c_str());
}

void Connection::close() noexcept {
    conn_.reset();
}

// True with an empty `out` means the current command has no more results. Each return of false
// comes after close(), so callers need only report the loss.
bool Connection::awaitResult(std::chrono::steady_clock::time_point deadline, Result& out) {
    PGconn* conn = conn_.get();
    for (;;) {
        // 0 means all was sent, 1 that some is still waiting, and -1 that sending failed.
        const int flushed = PQflush(conn);
        if (flushed < 0) {
            noteFailureDetail(PQerrorMessage(conn));
            close();
            return false;
        }
        // PQgetResult would block while libpq is busy, so it is called only once a result, or the
        // end of them, is at hand.
        if (flushed == 0 && !PQisBusy(conn)) {
            out.reset(PQgetResult(conn));
            return true;
        }
        // Worked out anew each round, so interrupted waits and answers arriving in pieces do not
        // push the deadline back.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (bounded_ && left.count() <= 0) {
            noteFailureDetail("no answer from the server within " +
                              std::to_string(kExchangeTimeout.count()) + " ms");
            close();
            return false;
        }
        platform::SocketReady socket;
        // Writability matters only while something is unsent. A session that is not bounded waits
        // with -1, without a limit.
        const int ready = platform::waitForSocket(
            PQsocket(conn), flushed != 0, bounded_ ? static_cast<int>(left.count()) : -1, socket);
        // A signal ended the wait, not the server: go round again with the time that is left.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            noteFailureDetail(ready == 0 ? "no answer from the server in time"
                                         : "waiting for the server failed");
            close();
            return false;
        }
        // A socket in error is read as well, so that libpq meets the failure itself and has a
        // message for it.
        if ((socket.readable || socket.failed) && PQconsumeInput(conn) == 0) {
            noteFailureDetail(PQerrorMessage(conn));
            close();
            return false;
        }
    }
}

namespace {

bool failed(const PGresult* result) noexcept {
    const ExecStatusType type = PQresultStatus(result);
    // An aborted pipeline counts as failed too: the statement was skipped because one before it
    // failed.
    return type == PGRES_FATAL_ERROR || type == PGRES_BAD_RESPONSE ||
           type == PGRES_NONFATAL_ERROR || type == PGRES_PIPELINE_ABORTED;
}

// The status of a failed result, its server's words kept for the trace.
KTO_STATUS statusOfFailure(const PGresult* result) {
    noteFailureDetail(PQresultErrorMessage(result));
    return statusFromSqlState(PQresultErrorField(result, PG_DIAG_SQLSTATE));
}

} // namespace

// Reads until libpq reports the end, because it takes no new command before that. Of several
// statements the first failure gives the status, and `out` keeps the last result that did not
// fail. One deadline covers the whole exchange.
KTO_STATUS Connection::collect(Result* out) {
    const auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
    KTO_STATUS status = KTO_OK;
    for (;;) {
        Result result;
        if (!awaitResult(deadline, result)) {
            return KTO_E_UNREACHABLE;
        }
        if (!result) {
            return status;
        }
        if (failed(result.get())) {
            if (status == KTO_OK) {
                status = statusOfFailure(result.get());
            }
        } else if (out) {
            *out = std::move(result);
        }
    }
}

// Takes the answer to exactly one statement of a pipeline, together with the empty result that
// ends it, so the next call starts at the next statement.
KTO_STATUS Connection::nextPipelined(Result& out) {
    const auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
    if (!awaitResult(deadline, out)) {
        return KTO_E_UNREACHABLE;
    }
    if (!out) {
        return KTO_E_INTERNAL; // nothing was waiting
    }
    // The pipeline's end has no empty result after it, so waiting for one here would take the
    // place of something else or run into the deadline.
    if (PQresultStatus(out.get()) == PGRES_PIPELINE_SYNC) {
        return KTO_OK;
    }
    Result end;
    // Read before the result is judged, so that after a failed statement too the reader stands at
    // the start of the next answer.
    if (!awaitResult(deadline, end)) {
        return KTO_E_UNREACHABLE;
    }
    if (PQresultStatus(out.get()) == PGRES_PIPELINE_ABORTED) {
        return KTO_E_INTERNAL; // an earlier statement failed, and said why
    }
    if (failed(out.get())) {
        return statusOfFailure(out.get());
    }
    // A second result where the end should be does not fit a single statement.
    return end ? KTO_E_INTERNAL : KTO_OK;
}

// Hands the rows of `select` to `take` in batches. With batches of 1000 and 2500 rows, three
// fetches go out at first; the two full batches each send one more, the third brings 500 and ends
// the reading, and the last two come back empty. batchRows must be above zero, or an empty batch
// would look like a full one.
KTO_STATUS Connection::readInBatches(const std::string& select, int batchRows,
                                     const std::function<bool(const PGresult*)>& take) {
    // Enough to keep the server busy while one batch is taken, few enough to bound memory.
    constexpr int kBatchesInFlight = 3;
    if (!conn_) {
        return KTO_E_UNREACHABLE;
    }
    // A plain copy of the pointer: nextPipelined may close the connection, so conn_ is tested
    // before this is used again.
    PGconn* conn = conn_.get();
    if (PQenterPipelineMode(conn) == 0) {
        return KTO_E_INTERNAL;
    }
    // A cursor without WITH HOLD lives only inside a transaction, so the caller must have begun
    // one.
    const std::string declare = "DECLARE kto_batches NO SCROLL CURSOR FOR " + select;
    const std::string fetch = "FETCH FORWARD " + std::to_string(batchRows) + " FROM kto_batches";
    const auto send = [conn](const std::string& sql, int format) {
        return PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                                 format) == 1;
    };
    // Only a flush request makes the server send what it has before the pipeline's end.
    bool sent = send(declare, 0);
    int inFlight = 0;
    for (; sent && inFlight < kBatchesInFlight; ++inFlight) {
        // Format 1 asks for binary values, so `take` must decode them as int64At and int32At do.
        sent = send(fetch, 1);
    }
    if (!sent || PQsendFlushRequest(conn) == 0) {
        close();
        return KTO_E_UNREACHABLE;
    }
    Result result;
    // The first answer belongs to DECLARE. If it failed, the fetches already sent still have
    // answers to be read.
    KTO_STATUS status = nextPipelined(result);
    bool more = status == KTO_OK;
    // After an error or the last row the loop goes on until nothing is in flight, since unread
    // answers would be taken for those of CLOSE.
    while (conn_ && inFlight > 0) {
        const KTO_STATUS fetched = nextPipelined(result);
        --inFlight;
        if (fetched != KTO_OK) {
            // The first failure is kept, as the later ones mostly follow from it.
            status = status == KTO_OK ? fetched : status;
            more = false;
            continue;
        }
        if (!more) {
            continue; // what was sent before the end was met is empty
        }
        const int rows = PQntuples(result.get());
        // `take` returning false stops the reading without making it a failure. Batches already
        // asked for are read and dropped. An empty batch is not passed on.
        const bool kept = rows == 0 || take(result.get());
        // A short batch is the last. When the rows are an exact multiple of the batch size, the
        // empty batch after them ends the reading.
        more = kept && rows == batchRows;
        if (more) {
            if (!send(fetch, 1) || PQsendFlushRequest(conn) == 0) {
                close();
                return KTO_E_UNREACHABLE;
            }
            ++inFlight;
        }
    }
    if (!conn_) {
        return KTO_E_UNREACHABLE;
    }
    // Sent after a failure as well: the sync is what ends the server's aborted state and lets the
    // pipeline be left.
    if (!send("CLOSE kto_batches", 0) || PQpipelineSync(conn) == 0) {
        close();
        return KTO_E_UNREACHABLE;
    }
    for (int left = 2; left > 0 && conn_; --left) { // CLOSE, then the pipeline's end
        const KTO_STATUS ended = nextPipelined(result);
        status = status == KTO_OK ? ended : status;
    }
    // libpq refuses to leave pipeline mode while results are unread, so both answers must be in
    // before this.
    if (!conn_ || PQexitPipelineMode(conn) == 0) {
        close();
        return KTO_E_UNREACHABLE;
    }
    return status;
}

// `sql` may hold several statements, as the setup in open() does. `out` then gets the last result,
// with values as text.
KTO_STATUS Connection::exec(const char* sql, Result* out) {
    if (!conn_) {
        return KTO_E_UNREACHABLE;
    }
    return collectSent(PQsendQuery(conn_.get(), sql), out);
}

KTO_STATUS Connection::prepare(const char* name, const std::string& sql, int parameterCount) {
    if (!conn_) {
        return KTO_E_UNREACHABLE;
    }
    // No parameter types are given, so the server works them out from the statement.
    return collectSent(PQsendPrepare(conn_.get(), name, sql.c_str(), parameterCount, nullptr),
                       nullptr);
}

KTO_STATUS Connection::run(const char* name, const std::vector<const char*>& parameters,
                           Result& out) {
    if (!conn_) {
        return KTO_E_UNREACHABLE;
    }
    // Parameters go as text, a null pointer standing for SQL NULL, while the results come back in
    // binary, as int64At, int32At and bytesAt expect.
    return collectRows(PQsendQueryPrepared(conn_.get(), name, static_cast<int>(parameters.size()),
                                           parameters.data(), nullptr, nullptr, 1),
                       out);
}

KTO_STATUS Connection::query(const std::string& sql, const std::vector<const char*>& parameters,
                             Result& out) {
    if (!conn_) {
        return KTO_E_UNREACHABLE;
    }
    // Unlike run, this asks for text results, so they are read with PQgetvalue and not with the
    // binary readers.
    return collectRows(PQsendQueryParams(conn_.get(), sql.c_str(),
                                         static_cast<int>(parameters.size()), nullptr,
                                         parameters.data(), nullptr, nullptr, 0),
                       out);
}

KTO_STATUS Connection::collectSent(int sent, Result* out) {
    if (sent == 0) {
        // A statement that could not be sent leaves the connection in doubt, so it is given up and
        // later calls fail at once.
        close();
        return KTO_E_UNREACHABLE;
    }
    return collect(out);
}

KTO_STATUS Connection::collectRows(int sent, Result& out) {
    if (sent != 0) {
        // A result left from an earlier call must not pass for this one's when the statement
        // fails.
        out.reset();
    }
    const KTO_STATUS status = collectSent(sent, &out);
    // Success without a result would leave the caller reading rows from null, so it is reported as
    // an error.
    return status == KTO_OK && !out ? KTO_E_INTERNAL : status;
}

std::string Connection::lastError() const {
    if (!conn_) {
        return "the connection to the server was lost";
    }
    std::string message = PQerrorMessage(conn_.get());
    // libpq ends its messages with a newline, which would break up the line they are put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

namespace {

// `text` as `escape` (PQescapeIdentifier or PQescapeLiteral) quotes it, or empty when it cannot.
std::string quotedBy(PGconn* conn, std::string_view text,
                     char* (*escape)(PGconn*, const char*, std::size_t)) {
    if (conn == nullptr) {
        return {};
    }
    char* quoted = escape(conn, text.data(), text.size());
    // libpq refuses text that is not valid in the connection's encoding.
    if (quoted == nullptr) {
        return {};
    }
    std::string result(quoted);
    // The quoted text is libpq's memory: it is copied above and released with libpq's own
    // function.
    PQfreemem(quoted);
    return result;
}

} // namespace

// Even an empty name comes back as two quotes, so an empty result can only mean failure and must
// not be put into a statement.
std::string Connection::quoteIdentifier(std::string_view name) const {
    return quotedBy(conn_.get(), name, PQescapeIdentifier);
}

std::string Connection::quoteLiteral(std::string_view text) const {
    return quotedBy(conn_.get(), text, PQescapeLiteral);
}

// Ties further connections to the server this one reached: with host=a,b and b answering, the copy
// says host=b. target_session_attrs goes too, since the choice it guides is made. Without an open
// connection the keywords are only removed, so libpq's defaults would apply.
ConnectionParameters Connection::sameServer(ConnectionParameters parameters) const {
    auto& keywords = parameters.keywords;
    keywords.erase(std::remove_if(keywords.begin(), keywords.end(),
                                  [](const auto& keyword) {
                                      return keyword.first == "host" ||
                                             keyword.first == "hostaddr" ||
                                             keyword.first == "port" ||
                                             keyword.first == "target_session_attrs";
                                  }),
                   keywords.end());
    if (conn_) {
        const std::pair<const char*, const char*> reached[] = {
            {"host", PQhost(conn_.get())},
            {"hostaddr", PQhostaddr(conn_.get())},
            {"port", PQport(conn_.get())},
        };
        for (const auto& [keyword, value] : reached) {
            // libpq gives an empty string or null for a part it does not know, and passing that on
            // would set a blank keyword.
            if (value != nullptr && *value != '\0') {
                keywords.emplace_back(keyword, value);
            }
        }
    }
    return parameters;
}

// Finds the schema to read from the session's search_path. `Data, public` set by anyone gives
// "data", while an untouched setting gives kDefaultSchema.
KTO_STATUS storeSchema(Connection& conn, std::string& schema) {
    Result setting;
    const KTO_STATUS status =
        conn.query("SELECT pg_catalog.current_setting('search_path'), s.source, current_user"
                   " FROM pg_catalog.pg_settings s WHERE s.name = 'search_path'",
                   {}, setting);
    if (status != KTO_OK) {
        return status;
    }
    if (PQntuples(setting.get()) != 1) {
        return KTO_E_NOT_STORE;
    }
    schema = pgschema::kDefaultSchema;
    // The source column says where the setting came from; "default" means neither the location,
    // the role nor the server's configuration chose a path.
    if (std::string_view(PQgetvalue(setting.get(), 0, 1)) != "default") {
        schema = firstSchema(PQgetvalue(setting.get(), 0, 0), PQgetvalue(setting.get(), 0, 2));
    }
    return schema.empty() ? KTO_E_NOT_STORE : KTO_OK;
}

// Binary integers arrive with the high byte first. A value that is not 8 bytes long gives 0, and
// so does SQL NULL, whose length is 0: a caller that must tell NULL from 0 has to ask PQgetisnull.
std::int64_t int64At(const PGresult* result, int row, int column) noexcept {
    if (PQgetlength(result, row, column) != 8) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column));
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | p[i];
    }
    return static_cast<std::int64_t>(value);
}

std::int32_t int32At(const PGresult* result, int row, int column) noexcept {
    if (PQgetlength(result, row, column) != 4) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column));
    // Widened to unsigned before the shift, because a first byte of 0x80 or more would overflow a
    // signed int.
    const std::uint32_t value = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                (std::uint32_t{p[2]} << 8) | p[3];
    return static_cast<std::int32_t>(value);
}

std::string_view bytesAt(const PGresult* result, int row, int column) noexcept {
    // The view points into the result and ends with it. SQL NULL gives an empty view.
    return {PQgetvalue(result, row, column),
            static_cast<std::size_t>(PQgetlength(result, row, column))};
}

KTO_STATUS statusFromSqlState(const char* sqlState) noexcept {
    if (sqlState == nullptr || std::strlen(sqlState) != 5) {
        return KTO_E_UNREACHABLE; // no state: the connection itself failed
    }
    const std::string_view state(sqlState);
    const std::string_view group = state.substr(0, 2);
    // Single states are tested before their groups: 57014 would otherwise count as unreachable
    // with the rest of 57, and 42501 as not a store with the rest of 42.
    if (state == "57014") { // the library never cancels: the statement timeout did
        return KTO_E_TIMEOUT;
    }
    if (state == "55P03") { // a lock timeout
        return KTO_E_LOCKED;
    }
    if (group == "28") {
        return KTO_E_AUTHENTICATION;
    }
    if (state == "3D000") {
        return KTO_E_NO_DATABASE;
    }
    if (state == "42501") {
        return KTO_E_PERMISSION;
    }
    if (group == "08" || group == "57" || group == "53" || state == "40001") {
        return KTO_E_UNREACHABLE; // lost, shut down, out of resources, a standby's conflict
    }
    if (group == "42" || group == "3F") {
        return KTO_E_NOT_STORE; // a table, column or schema not there
    }
    if (group == "22" || group == "XX") {
        return KTO_E_CORRUPT;
    }
    // Whatever remains, such as a misuse of transactions (25), is not put down to the server or
    // the store.
    return KTO_E_INTERNAL;
}

} // namespace kto::pg
