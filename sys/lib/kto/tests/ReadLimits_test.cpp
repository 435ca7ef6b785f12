// The last line of defence of every read: no step of a statement runs past its deadline, and
// what a reader opens is the store file alone.
#include "SqliteStore.h"
#include "TestStore.h"
#include "sqlite/Database.h"

#include <gtest/gtest.h>

#include <chrono>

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

} // namespace
