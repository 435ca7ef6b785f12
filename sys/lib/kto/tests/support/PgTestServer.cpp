/*
 * Connects tests to the PostgreSQL server named in the environment and lets one builder fill a
 * store in either backend. ScratchSchema picks a schema name, passes it on as the search path of
 * the connection string and drops the schema at the end. AnyStoreBuilder hands its calls to the
 * writer it holds and remembers the id of the last entry, so entry() comes before the attributes
 * that belong to it, and write() comes last to commit.
 */
#include "PgTestServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace kto::testing {
namespace {

constexpr std::string_view kScheme = "postgresql:";

struct Closer {
    void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
};

} // namespace

// Unset and set to another scheme both give an empty string, so callers need one check.
std::string postgresLocation() {
    const char* location = std::getenv("KTO_TEST_POSTGRES");
    return location && std::string_view(location).substr(0, kScheme.size()) == kScheme
               ? std::string(location)
               : std::string();
}

// Needs a configured server: with an empty location substr() would start past the end and throw
// std::out_of_range.
bool serverSql(const std::string& statements) {
    const std::string location = postgresLocation();
    std::unique_ptr<PGconn, Closer> conn(PQconnectdb(location.substr(kScheme.size()).c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect to the test server";
        return false;
    }
    // Without this libpq prints notices to stderr, such as the one for DROP SCHEMA IF EXISTS on a
    // schema that does not exist.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(conn.get(), statements.c_str());
    const bool ok =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok) {
        ADD_FAILURE() << PQerrorMessage(conn.get()) << " in: " << statements;
    }
    PQclear(result);
    return ok;
}

// The process id keeps test programs running side by side apart, and the counter the schemas
// within one process, as in test_4711_0 and test_4711_1. No schema is created here.
ScratchSchema::ScratchSchema() {
    static std::atomic<int> counter{0};
    name_ = "test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

ScratchSchema::~ScratchSchema() {
    if (!postgresLocation().empty()) {
        serverSql("DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
    }
}

// Relies on libpq's keyword=value form after the scheme: host=/tmp becomes host=/tmp
// options=-csearch_path=test_4711_0.
std::string ScratchSchema::conninfo() const {
    return postgresLocation().substr(kScheme.size()) + " options=-csearch_path=" + name_;
}

std::string ScratchSchema::location() const {
    return std::string(kScheme) + conninfo();
}

void ScratchSchema::sql(const std::string& statements) const {
    serverSql("SET search_path = " + name_ + "; " + statements);
}

// schema is read in the PostgreSQL branch alone, so a SQLite caller may pass null.
AnyStoreBuilder::AnyStoreBuilder(Backend backend, const TempDir& dir, const ScratchSchema* schema) {
    if (backend == Backend::Sqlite) {
        const auto file = dir / "main.db";
        writer_ = std::make_unique<StoreWriter>(file, true);
        location_ = "sqlite:" + file.string();
    } else {
        writer_ = std::make_unique<PgStoreWriter>(schema->conninfo(), true);
        location_ = schema->location();
    }
}

AnyStoreBuilder& AnyStoreBuilder::entry(const std::string& dn, const std::string& className,
                                        std::uint32_t tag, std::uint64_t key) {
    std::visit([&](auto& writer) { last_ = writer->addEntryAt(dn, className, tag, key); }, writer_);
    return *this;
}

AnyStoreBuilder& AnyStoreBuilder::attribute(const std::string& name, std::uint16_t type,
                                            const std::vector<Bytes>& values, std::uint16_t flag) {
    // The flag comes last in the builder but before the values in the writers.
    std::visit([&](auto& writer) { writer->addAttribute(last_, name, type, flag, values); },
               writer_);
    return *this;
}

AnyStoreBuilder& AnyStoreBuilder::text(const std::string& name, const std::string& value,
                                       std::uint16_t type) {
    return attribute(name, type, {utf16Value(value)});
}

AnyStoreBuilder& AnyStoreBuilder::u64(const std::string& name, std::uint64_t value,
                                      std::uint16_t type) {
    return attribute(name, type, {littleEndian(value, 8)});
}

void AnyStoreBuilder::write() {
    std::visit([](auto& writer) { writer->commit(); }, writer_);
}

} // namespace kto::testing
