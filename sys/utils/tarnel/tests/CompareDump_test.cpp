// tarnel-dump's compare pane and statistics, run as a process.
#include "Interchange.h"
#include "KtoStoreTool.h"
#include "TestStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

using Result = kto::testing::ProcessResult;

// By default messages are dropped, so out holds standard output alone and can be compared exactly.
// Tests that look at messages pass "2>&1" instead.
Result run(const std::string& arguments, const char* redirect = "2>/dev/null") {
    return kto::testing::runProgram(TARNEL_DUMP_EXE, arguments, redirect);
}

class CompareDumpTest : public ::testing::Test {
protected:
    // Writes two stores that differ once for each kind of row: a value, a class, an entry only in
    // the cache and one only in main. "Top" is the same in both and must give no row. The first
    // name below it holds an escaped slash, a comma and quotes to exercise the output formats.
    void SetUp() override {
        for (const bool isCache : {false, true}) {
            StoreBuilder b(dir / (isCache ? "lhc.db" : "main.db"));
            b.entry("Top").text("Name", "top");
            b.entry("Top/a\\/b, \"c\"").text("Name", isCache ? "old" : "new");
            b.entry(isCache ? "Top/Gone" : "Top/New").text("Name", "x");
            b.entry("Top/Class", isCache ? "CLASS-Old" : "CLASS-New");
            b.write();
        }
    }
    // Names both stores outright, so these runs do not depend on a data-source file.
    std::string stores() const {
        return "--store " + (dir / "main.db").string() + " --cache " + (dir / "lhc.db").string();
    }
    TempDir dir;
};

TEST_F(CompareDumpTest, RowsPrintAsTextCsvAndJson) {
    // Rows that concern no attribute still end in a tab, which keeps three columns in each line.
    // The order is not plain byte order: that would put "Class" before "a".
    const Result text = run("--pane compare " + stores());
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "value\tTop/a\\/b, \"c\"\tName\n"
                        "class\tTop/Class\t\n"
                        "only in cache\tTop/Gone\t\n"
                        "only in main\tTop/New\t\n");

    // A field is quoted only if it must be, with inner quotes doubled: Top/a\/b, "c" becomes
    // "Top/a\/b, ""c""". The backslash stays as it is.
    const Result csv = run("--pane compare --format csv " + stores());
    ASSERT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out, "kind,dn,attribute\r\n"
                       "value,\"Top/a\\/b, \"\"c\"\"\",Name\r\n"
                       "class,Top/Class,\r\n"
                       "only in cache,Top/Gone,\r\n"
                       "only in main,Top/New,\r\n");

    // All differences lie below Top, so the base removes none of them, and the DNs stay complete.
    // Comparing parsed values ignores spacing and key order but not the order of rows; rows
    // without an attribute lack that key.
    const Result json = run("--pane compare --format json --base Top " + stores());
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(
        nlohmann::json::parse(json.out),
        nlohmann::json::parse(R"([{"kind": "value", "dn": "Top/a\\/b, \"c\"", "attribute": "Name"},
                                        {"kind": "class", "dn": "Top/Class"},
                                        {"kind": "only in cache", "dn": "Top/Gone"},
                                        {"kind": "only in main", "dn": "Top/New"}])"));
}

TEST(CompareDumpText, AControlCharacterInANameIsShownNotSent) {
    TempDir dir;
    for (const char* name : {"main.db", "lhc.db"}) {
        StoreBuilder b(dir / name);
        const bool isMain = std::string(name) == "main.db";
        // A raw tab in the name would look like a column break in the text output, so it must come
        // out as the four characters \x09.
        b.entry("Top").text("Na\tme", isMain ? "x" : "y");
        if (isMain) {
            // Only main gets this entry, so its DN, with a newline and an escape character,
            // appears in an "only in main" row.
            b.entry("Top/two\nlines\x1b[31m");
        }
        b.write();
    }
    const Result text = run("--pane compare --store " + (dir / "main.db").string() + " --cache " +
                            (dir / "lhc.db").string());
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "value\tTop\tNa\\x09me\n"
                        "only in main\tTop/two\\x0Alines\\x1B[31m\t\n");
}

TEST_F(CompareDumpTest, AStoreThatCannotBeReadIsNamedAndTheExitIsOne) {
    const Result missing = run("--pane compare --store " + (dir / "main.db").string() +
                                   " --cache " + (dir / "none.db").string(),
                               "2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("local host cache: file missing"), std::string::npos) << missing.out;

    // Top/New exists in main alone, so the base is found there and the message has to name the
    // cache.
    const Result noBase = run("--pane compare --base Top/New " + stores(), "2>&1");
    EXPECT_EQ(noBase.status, 1);
    EXPECT_NE(noBase.out.find("local host cache: no such entry (--base Top/New)"),
              std::string::npos)
        << noBase.out;

    // Asking for statistics and a pane together, or for neither, is a usage error with status 2,
    // unlike the status 1 of an unreadable store.
    EXPECT_EQ(run("--stats --pane compare " + stores()).status, 2);
    EXPECT_EQ(run(stores()).status, 2);
}

// Counts the same store twice, by a library call in this process and by the dump tool in its own,
// and expects equal figures.
TEST(StatsDump, TheSampleStoresFiguresMatchTheStoreToolsCounts) {
    TempDir dir;
    std::ifstream in(std::string(SAMPLE_DIR) + "/main.jsonl");
    ktostore::importStore(in, dir / "main.db", false);
    kto::tool::StoreCounts counts;
    ASSERT_EQ(kto::tool::countStore((dir / "main.db").string(), counts), KTO_OK);

    const Result whole = run("--stats --store " + (dir / "main.db").string());
    ASSERT_EQ(whole.status, 0);
    const auto json = nlohmann::json::parse(whole.out);
    EXPECT_EQ(json["base"], "");
    EXPECT_EQ(json["entries"], counts.entries);
    EXPECT_EQ(json["values"], counts.values);
    EXPECT_EQ(json["valueBytes"], counts.valueBytes);
    EXPECT_EQ(json["depth"], counts.depth);
    // The report lists attributes with a count each; together they must reach the store tool's
    // single total.
    std::uint64_t attributes = 0;
    for (const auto& attribute : json["attributes"]) {
        attributes += attribute["count"].get<std::uint64_t>();
    }
    EXPECT_EQ(attributes, counts.attributes);
    // This holds because the sample is widest at its root, whose DN is empty. Sample data with a
    // wider level further down would need other expectations.
    EXPECT_EQ(json["widestLevel"]["dn"], "");
    EXPECT_EQ(json["widestLevel"]["width"], counts.topLevel);

    // The single quotes keep the shell from removing the backslash, which makes the slash part of
    // one name instead of a separator.
    const Result below =
        run("--stats --base 'Slash\\/Name' --store " + (dir / "main.db").string(), "2>&1");
    ASSERT_EQ(below.status, 0) << below.out;
    EXPECT_EQ(nlohmann::json::parse(below.out)["base"], "Slash\\/Name");

    const Result nowhere =
        run("--stats --base Nowhere --store " + (dir / "main.db").string(), "2>&1");
    EXPECT_EQ(nowhere.status, 1);
    // Both streams are merged, so this also proves that nothing went to standard output.
    EXPECT_EQ(nowhere.out, "tarnel-dump: main store: no such entry (--base Nowhere)\n");
}

} // namespace
