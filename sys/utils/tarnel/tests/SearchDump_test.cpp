// tarnel-dump --search run as a process against the demo stores.
#include "Interchange.h"
#include "TestStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using kto::testing::DataSources;
using kto::testing::TempDir;

namespace {

using Result = kto::testing::ProcessResult;

// Error output is joined to standard output, so the tests find failure messages in out. The
// arguments pass through a shell, which is why filters with brackets, & or * are in single quotes.
Result run(const std::string& arguments) {
    return kto::testing::runProgram(TARNEL_DUMP_EXE, arguments, "2>&1");
}

// Imports the sample data into new stores for each test. Most runs name no store, so the program
// has to find them through the data sources set up here.
class SearchDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"main", "lhc"}) {
            std::ifstream in(std::string(SAMPLE_DIR) + "/" + name + ".jsonl");
            ktostore::importStore(in, dir / (std::string(name) + ".db"), false);
        }
    }
    TempDir dir;
    DataSources sources{dir, dir / "main.db", dir / "lhc.db"};
};

// SRV02 passes through its attribute, so the match column shows which one and its value. SRV10
// passes by name alone, and its match stays empty.
TEST_F(SearchDumpTest, RowsComeSortedWithClassAndMatchInEachFormat) {
    const Result text =
        run("--search '(&(class=CLASS-Server)(|(name=*10)(KTOSrvBrowserName=*02)))'");
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_EQ(text.out,
              "ServerNeighborhoods/North/SRV02\tCLASS-Server\tKTOSrvBrowserName=north-srv02\n"
              "ServerNeighborhoods/South/Site A/SRV10\tCLASS-Server\t\n");

    // A bare word needs no brackets, and scope one keeps to the entries directly below the base.
    const Result csv =
        run("--search srv --base ServerNeighborhoods/North --scope one --format csv");
    ASSERT_EQ(csv.status, 0) << csv.out;
    EXPECT_EQ(csv.out, "Full DN Path,Class,Match\r\n"
                       "ServerNeighborhoods/North/SRV01,CLASS-Server,\r\n"
                       "ServerNeighborhoods/North/SRV02,CLASS-Server,\r\n");

    const Result json = run("--search '(name=North)' --format json");
    ASSERT_EQ(json.status, 0) << json.out;
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["dn"], "ServerNeighborhoods/North");
    EXPECT_EQ(rows[0]["class"], "CLASS-Neighborhood");
    EXPECT_EQ(rows[0]["match"], "");
}

// The two runs differ only in --in, so a switch that was ignored would give equal output.
TEST_F(SearchDumpTest, TheCacheIsSearchedWhenAskedFor) {
    const Result main = run("--search '(name=*)' --scope one");
    const Result cache = run("--search '(name=*)' --scope one --in cache");
    ASSERT_EQ(main.status, 0);
    ASSERT_EQ(cache.status, 0);
    EXPECT_FALSE(cache.out.empty());
    // The demo cache differs from the main store at its top level.
    EXPECT_NE(main.out, cache.out);
}

TEST_F(SearchDumpTest, ABadFilterAStoreNotThereOrABaseNotThereFailsWithTheReason) {
    // The filter is 18 characters long and lacks its last bracket, so the error points one past
    // the end, at column 19.
    const Result bad = run("--search '(&(name=a)(name=b)'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "tarnel-dump: filter: expected ')' at column 19\n");

    const Result missing = run("--search srv --store " + (dir / "gone.db").string());
    EXPECT_EQ(missing.status, 1);
    // Finding the prefix at position 0 tests how the message starts and leaves the store's own
    // reason open.
    EXPECT_EQ(missing.out.rfind("tarnel-dump: main store: ", 0), 0u) << missing.out;

    const Result nowhere = run("--search srv --base ServerNeighborhoods/Nowhere");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.out.find("(--base ServerNeighborhoods/Nowhere)"), std::string::npos)
        << nowhere.out;

    // A wrong option value exits with 2, unlike the failures above, which exit with 1.
    EXPECT_EQ(run("--search srv --scope all").status, 2);
}

} // namespace
