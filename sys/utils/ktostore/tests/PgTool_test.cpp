// The store tool on postgresql: locations, run as a process against the test server.
#include "PgTestServer.h"
#include "TestStore.h"
#include "TwoBackends.h"

#include <gtest/gtest.h>

#include <fstream>

using kto::testing::ScratchSchema;
using kto::testing::TempDir;

namespace {

using Result = kto::testing::ProcessResult;

Result run(const std::string& arguments) {
    return kto::testing::runProgram(KTOSTORE_EXE, arguments, "2>&1");
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whatever the case or form of the scheme: nothing is read, nothing is made, nothing repeated.
TEST(PostgresTool, ALocationWithAPasswordIsRefusedAndNotEchoed) {
    const std::string sample = std::string(SAMPLE_DIR) + "/main.jsonl";
    TempDir dir;
    for (const char* location :
         {"postgresql:host=/nowhere password=hunter2",
          "postgresql:postgresql://me:hunter2@localhost/kto",
          "PostgreSQL:host=/nowhere password=hunter2", "postgres:host=/nowhere password=hunter2",
          "postgresql :host=/nowhere password=hunter2", "postgres://me:hunter2@localhost/kto",
          "postgresq:host=/nowhere password=hunter2", "sqlite:password=hunter2.db"}) {
        for (const std::string& command : {"import " + sample + " ", std::string("export "),
                                           std::string("info "), std::string("check ")}) {
            const Result result =
                kto::testing::runProcess("cd " + dir.path().string() + " && " + KTOSTORE_EXE + " " +
                                         command + quoted(location) + " 2>&1");
            EXPECT_EQ(result.status, 1) << command << location;
            EXPECT_EQ(result.out.find("hunter2"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("password in location"), std::string::npos) << result.out;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PostgresTool, ImportExportCheckAndInfoRoundTripTheDemoStores) {
    KTO_REQUIRE_POSTGRES();
    TempDir dir;
    for (const char* name : {"main", "lhc"}) {
        ScratchSchema schema;
        const std::string location = quoted(schema.location());
        const std::string sample = std::string(SAMPLE_DIR) + "/" + name + ".jsonl";
        ASSERT_EQ(run("import " + sample + " " + location).status, 0);
        EXPECT_EQ(run("import " + sample + " " + location).status, 1); // exists
        ASSERT_EQ(run("import --force - " + location + " < " + sample).status, 0);
        const auto out = dir / (std::string(name) + ".jsonl");
        ASSERT_EQ(run("export " + location + " " + out.string()).status, 0);
        EXPECT_EQ(fileText(out), fileText(sample)) << name;
        // Named as the window names it: the server and the store, nothing more.
        const Result check = run("check " + location);
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out,
                  kto::testing::postgresLocation() + " search_path=" + schema.name() + ": ok\n");
    }
    ScratchSchema schema;
    ASSERT_EQ(run("import " + std::string(SAMPLE_DIR) + "/main.jsonl " + quoted(schema.location()))
                  .status,
              0);
    const Result info = run("info " + quoted(schema.location()));
    EXPECT_NE(info.out.find("entries: 28\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("depth: 5\n"), std::string::npos) << info.out;
}

TEST(PostgresTool, AFailedImportLeavesTheStoreAsItWas) {
    KTO_REQUIRE_POSTGRES();
    TempDir dir;
    ScratchSchema schema;
    const std::string location = quoted(schema.location());
    const std::string sample = std::string(SAMPLE_DIR) + "/lhc.jsonl";
    ASSERT_EQ(run("import " + sample + " " + location).status, 0);
    std::ofstream(dir / "bad.jsonl") << R"({"dn":"A","class":"C","tag":0,"key":0})"
                                        "\n"
                                     << R"({"dn":"A","class":"C","tag":0,"key":0})"
                                        "\n";
    const Result bad = run("import --force " + (dir / "bad.jsonl").string() + " " + location);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("line 2"), std::string::npos) << bad.out;
    const Result empty = run("import --force - " + location + " < /dev/null");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("no entries"), std::string::npos) << empty.out;
    ASSERT_EQ(run("export " + location + " " + (dir / "out.jsonl").string()).status, 0);
    EXPECT_EQ(fileText(dir / "out.jsonl"), fileText(sample));
    // A schema that is not a store is never replaced.
    kto::testing::serverSql("CREATE SCHEMA " + schema.name() + "_other; CREATE TABLE " +
                            schema.name() + "_other.t(x int)");
    const std::string other = quoted(kto::testing::postgresLocation() +
                                     " options=-csearch_path=" + schema.name() + "_other");
    EXPECT_EQ(run("import --force " + sample + " " + other).status, 1);
    kto::testing::serverSql("DROP SCHEMA " + schema.name() + "_other CASCADE");
}

TEST(PostgresTool, GenerateGivesTheSameStoreAsInAFile) {
    KTO_REQUIRE_POSTGRES();
    TempDir dir;
    const kto::testing::TwoBackendStore store;
    const std::string file = store.file().string();
    const std::string server = quoted(store.serverLocation());
    ASSERT_EQ(run("generate --entries 3000 --seed 7 " + file).status, 0);
    ASSERT_EQ(run("generate --entries 3000 --seed 7 " + server).status, 0);
    ASSERT_EQ(run("export " + file + " " + (dir / "file.jsonl").string()).status, 0);
    ASSERT_EQ(run("export " + server + " " + (dir / "pg.jsonl").string()).status, 0);
    EXPECT_EQ(fileText(dir / "pg.jsonl"), fileText(dir / "file.jsonl"));
    EXPECT_EQ(run("check " + server).status, 0);
}

} // namespace

namespace {

TEST(PostgresTool, CheckNamesEachProblemOfADamagedStore) {
    KTO_REQUIRE_POSTGRES();
    ScratchSchema schema;
    const std::string location = quoted(schema.location());
    ASSERT_EQ(run("import " + std::string(SAMPLE_DIR) + "/lhc.jsonl " + location).status, 0);
    schema.sql("INSERT INTO entries VALUES (500, 499, 'orphan', 'CLASS-X', 0, 0);"
               "INSERT INTO attributes VALUES (1, 90, 'Short', 5, 0);"
               "INSERT INTO attribute_values VALUES (1, 90, 0, '\\x0102')");
    const Result check = run("check " + location);
    EXPECT_EQ(check.status, 1);
    for (const char* expected : {"entry 500 \"orphan\" has a missing parent 499",
                                 "1 entries are not reachable from the root",
                                 "entry 1 attribute \"Short\" value 0: 2 bytes where type 5"}) {
        EXPECT_NE(check.out.find(expected), std::string::npos) << check.out;
    }
    const Result missing = run("info " + quoted(kto::testing::postgresLocation() +
                                                " options=-csearch_path=no_such_store"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find(kto::testing::postgresLocation() +
                               " search_path=no_such_store: not a store"),
              std::string::npos)
        << missing.out;
}

} // namespace
