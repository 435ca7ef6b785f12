// The PostgreSQL side of the test fixtures: the server the test run started (its location in
// KTO_TEST_POSTGRES, its folder in KTO_TEST_POSTGRES_DIR), a scratch schema a test, and store
// builders that write the same store to either backend.
#pragma once

#include "PgStoreWriter.h"
#include "TestStore.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kto::testing {

// The location of the test server ("postgresql:..."), or empty when the run has none.
std::string postgresLocation();
// The message a test skips with when there is no server.
inline constexpr const char* kNoServer =
    "KTO_TEST_POSTGRES is not set: run through scripts/with-postgres (ctest -L postgres)";

// A schema of its own for one test, dropped when the object ends. location() reads it.
class ScratchSchema {
public:
    ScratchSchema();
    ~ScratchSchema();
    ScratchSchema(const ScratchSchema&) = delete;
    ScratchSchema& operator=(const ScratchSchema&) = delete;
    const std::string& name() const { return name_; }
    std::string location() const; // with options=-csearch_path=NAME
    std::string conninfo() const; // the same without the scheme
    // Runs SQL on the server outside any store's write; fails the test on an error.
    void sql(const std::string& statements) const;

private:
    std::string name_;
};

// Runs SQL against the test server's database; false (and a test failure) on an error.
bool serverSql(const std::string& statements);

enum class Backend { Sqlite, Postgres };

// Builds a store with StoreBuilder's operations in either backend: a file in `dir`, or the
// test's scratch schema.
class AnyStoreBuilder {
public:
    AnyStoreBuilder(Backend backend, const TempDir& dir, const ScratchSchema* schema);
    AnyStoreBuilder& entry(const std::string& dn, const std::string& className = "CLASS-Test",
                           std::uint32_t tag = 0, std::uint64_t key = 0);
    AnyStoreBuilder& attribute(const std::string& name, std::uint16_t type,
                               const std::vector<Bytes>& values, std::uint16_t flag = 0);
    AnyStoreBuilder& text(const std::string& name, const std::string& value,
                          std::uint16_t type = 7);
    AnyStoreBuilder& u64(const std::string& name, std::uint64_t value, std::uint16_t type = 5);
    void write();
    // The location a data-source file names for the store.
    const std::string& location() const { return location_; }

private:
    std::variant<std::unique_ptr<StoreWriter>, std::unique_ptr<PgStoreWriter>> writer_;
    std::string location_;
    std::int64_t last_ = 0;
};

} // namespace kto::testing
