// The last line of defence of every read: no step of a statement runs past its deadline, and
// what a reader opens is the store file alone.
#include "SqliteStore.h"
#include "TestStore.h"
#include "sqlite/Database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(ReadLimits, AStepThatRunsPastItsDeadlineIsInterrupted) {
    kto::sqlite::Database db;
    ASSERT_EQ(db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY), SQLITE_OK);
    db.limitStepTime(100ms);
    kto::sqlite::Statement endless;
    ASSERT_EQ(endless.prepare(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                                  " SELECT count(*) FROM c"),
              SQLITE_OK);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(endless.step(), SQLITE_INTERRUPT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s); // a hang guard, not a speed test
    EXPECT_EQ(kto::statusFromSqlite(SQLITE_INTERRUPT), KTO_E_LIMIT);
    EXPECT_EQ(kto::statusFromSqlite(SQLITE_NOMEM), KTO_E_LIMIT);

    // Each step has its own deadline: a statement of many quick steps runs to its end.
    kto::sqlite::Statement many;
    ASSERT_EQ(many.prepare(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c"
                               " WHERE x < 1000) SELECT x FROM c"),
              SQLITE_OK);
    int rows = 0;
    while (many.step() == SQLITE_ROW) {
        ++rows;
    }
    EXPECT_EQ(rows, 1000);
}

TEST(ReadLimits, TheReaderOpensNoFileButTheStoreAndLeavesTheFolderAsItWas) {
    kto::testing::TempDir dir;
    const auto store = dir / "s.db";
    kto::testing::StoreBuilder(store).entry("A").text("T", "x").write();
    kto::sqlite::Database db;
    ASSERT_EQ(kto::openStoreDatabase(store.string(), db), KTO_OK);
    // A reader's connection may not write, nor make a journal or a temporary file for a sort.
    EXPECT_NE(db.exec("CREATE TABLE t(x)"), SQLITE_OK);
    EXPECT_EQ(db.exec("SELECT name FROM entries ORDER BY class, name, tag, key"), SQLITE_OK);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// SQLite's generic error is its own failure, not a file that is no store.
TEST(ReadLimits, SqlitesGenericErrorIsNotTakenForAnotherFault) {
    kto::testing::TempDir dir;
    const auto store = dir / "s.db";
    kto::testing::StoreBuilder(store).entry("A").write();
    kto::sqlite::Database db;
    ASSERT_EQ(kto::openStoreDatabase(store.string(), db), KTO_OK);
    kto::sqlite::Statement wrong;
    const int rc = wrong.prepare(db, "SELECT no_such_column FROM entries");
    EXPECT_EQ(rc, SQLITE_ERROR);
    EXPECT_EQ(kto::statusFromSqlite(rc), KTO_E_SQLITE_ERROR);
}

// The check of the store's path and SQLite's open of it are two steps: a FIFO put in the file's
// place between them is met by the open itself, which must neither wait for a writer nor take it.
TEST(ReadLimits, AFifoInTheStoresPlaceWhenSqliteOpensItIsRefusedWithoutWaiting) {
    kto::testing::TempDir dir;
    const auto store = dir / "s.db";
    kto::testing::StoreBuilder(store).entry("A").write();
    kto::sqlite::Database first;
    ASSERT_EQ(kto::openStoreDatabase(store.string(), first), KTO_OK); // the reader's VFS is set up
    const auto fifo = dir / "fifo.db";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto opened = std::async(std::launch::async, [&] {
        kto::sqlite::Database db;
        // As openStoreDatabase opens the file once its path has been checked.
        return db.open(fifo.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, "kto-read-only");
    });
    if (opened.wait_for(10s) == std::future_status::timeout) {
        ADD_FAILURE() << "the open waited for a writer";
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // lets it go
    }
    EXPECT_EQ(opened.get(), SQLITE_CANTOPEN);
    // The store's own connection is untouched, and a store opens as before.
    EXPECT_EQ(first.exec("SELECT count(*) FROM entries"), SQLITE_OK);
    kto::sqlite::Database again;
    EXPECT_EQ(kto::openStoreDatabase(store.string(), again), KTO_OK);
}

} // namespace
