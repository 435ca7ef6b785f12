// What the tests that read a store from both backends set up, written once: the test server
// required, one store written alike to a file and to a scratch schema, and a directory opened
// on a location.
#pragma once

#include "KtoDirect.h"
#include "PgStoreWriter.h"
#include "PgTestServer.h"
#include "StoreWriter.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Skips the test when the run names no PostgreSQL server.
#define KTO_REQUIRE_POSTGRES()                                                                     \
    if (::kto::testing::postgresLocation().empty()) {                                              \
        GTEST_SKIP() << ::kto::testing::kNoServer;                                                 \
    }

namespace kto::testing {

// One store in a file of a folder of its own and in a scratch schema of the test server, both
// dropped with the object.
class TwoBackendStore {
public:
    TwoBackendStore() = default;
    TwoBackendStore(const TwoBackendStore&) = delete;
    TwoBackendStore& operator=(const TwoBackendStore&) = delete;

    // Writes the store through each backend's writer: `write` is called with a StoreWriter, then
    // with a PgStoreWriter, and commits each.
    template <typename Write> void writeWith(Write&& write) {
        StoreWriter file(this->file(), true);
        write(file);
        PgStoreWriter server(schema_.conninfo(), true);
        write(server);
    }
    // Builds the store with StoreBuilder's operations: `build` is called with the builder of each
    // backend, which is written after.
    template <typename Build> void build(Build&& build) {
        for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
            AnyStoreBuilder builder(backend, dir_, &schema_);
            build(builder);
            builder.write();
        }
    }

    std::filesystem::path file() const { return dir_ / "main.db"; }
    std::string location(Backend backend) const {
        return backend == Backend::Sqlite ? "sqlite:" + file().string() : schema_.location();
    }
    std::string fileLocation() const { return location(Backend::Sqlite); }
    std::string serverLocation() const { return location(Backend::Postgres); }
    const ScratchSchema& schema() const { return schema_; }

private:
    TempDir dir_;
    ScratchSchema schema_;
};

// A directory opened on `location` as the main store (and `cacheLocation`, when given, named as
// the local host cache), through a data-source file of its own that lives as long as it.
class OpenedStore {
public:
    explicit OpenedStore(const std::string& location, const std::string& cacheLocation = {})
        : sources_(dir_, location, cacheLocation),
          status_(directory_.OpenDataSource(nullptr, 0, 0)) {}
    OpenedStore(const OpenedStore&) = delete;
    OpenedStore& operator=(const OpenedStore&) = delete;

    KTO_STATUS status() const { return status_; }
    KTO_PS_Directory& directory() { return directory_; }

private:
    TempDir dir_;
    LocationSources sources_;
    KTO_PS_Directory directory_;
    KTO_STATUS status_;
};

} // namespace kto::testing
