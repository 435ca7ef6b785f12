// The store tool run as a process, as its users run it.
#include "Generator.h"
#include "KtoStoreTool.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <fstream>

using kto::testing::TempDir;

namespace {

using Result = kto::testing::ProcessResult;

Result run(const std::string& arguments) {
    return kto::testing::runProcess(std::string(KTOSTORE_EXE) + " " + arguments + " 2>&1");
}

TEST(Tool, ImportExportCheckAndInfoOnTheDemoStore) {
    TempDir dir;
    const std::string store = (dir / "main.db").string();
    const std::string sample = std::string(SAMPLE_DIR) + "/main.jsonl";
    ASSERT_EQ(run("import " + sample + " " + store).status, 0);
    EXPECT_EQ(run("import " + sample + " " + store).status, 1); // exists
    EXPECT_EQ(run("import --force - " + store + " < " + sample).status, 0);
    EXPECT_EQ(run("export " + store + " " + (dir / "out.jsonl").string()).status, 0);
    std::ifstream a(sample), b(dir / "out.jsonl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
    EXPECT_EQ(run("check " + store).status, 0);
    const Result info = run("info " + store);
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("entries: 28\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("depth: 5\n"), std::string::npos) << info.out;
}

TEST(Tool, BadArgumentsAndBadInputsFailWithAMessage) {
    TempDir dir;
    std::ofstream(dir / "bad.jsonl") << R"({"dn":"A","class":"C","tag":1,"key":1})"
                                     << "\n{oops\n";
    const Result bad =
        run("import " + (dir / "bad.jsonl").string() + " " + (dir / "x.db").string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("line 2: not valid JSON"), std::string::npos) << bad.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.db"));
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
    EXPECT_EQ(run("generate --entries 0 " + (dir / "g.db").string()).status, 2);
    EXPECT_EQ(run("generate --entries 10000001 " + (dir / "g.db").string()).status, 2);
    EXPECT_EQ(run("export " + (dir / "missing.db").string()).status, 1);
    EXPECT_EQ(run("check " + (dir / "bad.jsonl").string()).status, 1);
}

TEST(Tool, GenerateIsDeterministicAndMakesASoundStoreOfTheAskedSize) {
    TempDir dir;
    for (const char* name : {"a.db", "b.db", "c.db"}) {
        const std::string seed = std::string(name) == "c.db" ? "8" : "7";
        ASSERT_EQ(
            run("generate --entries 3000 --seed " + seed + " " + (dir / name).string()).status, 0);
    }
    const auto exportOf = [&](const char* name) {
        return run("export " + (dir / name).string()).out;
    };
    EXPECT_EQ(exportOf("a.db"), exportOf("b.db"));
    EXPECT_NE(exportOf("a.db"), exportOf("c.db"));
    EXPECT_TRUE(kto::tool::checkStore((dir / "a.db").string()).empty());
    kto::tool::StoreCounts counts;
    ASSERT_EQ(kto::tool::countStore((dir / "a.db").string(), counts), KTO_OK);
    EXPECT_EQ(counts.entries, 3000u);
    EXPECT_GE(counts.depth, 5u);

    const std::string all = exportOf("a.db");
    for (const char* expected :
         {"\"ATTRIBUTE-uid\"", "\"ATTRIBUTE-contextNodeID\"", "\"KTOAppBrowserName\"",
          "\"WxAppBrowserName\"", "\"KTOSrvBrowserName\"", "\"WXServerName\"", "\"FTAName\"",
          "\"flag\":1", "\"ATTR-type-25\"", "\"CLASS-Folder\"", "\"attributes\":[]"}) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected;
    }
}

TEST(Tool, CheckListsEveryKindOfProblem) {
    TempDir dir;
    const auto store = dir / "s.db";
    kto::testing::StoreBuilder(store)
        .entry("A")
        .attribute("Wide", 5, {kto::littleEndian(1, 4)})
        .attribute("Text", 7, {{0x41, 0}})
        .entry("A/B")
        .write();
    kto::testing::runSql(store, "INSERT INTO entries(id, parent, name, class, tag, key)"
                                " VALUES(50, 99, 'Orphan', 'C', 0, 0);"
                                "INSERT INTO attributes VALUES(77, 0, 'Lost', 7, 0);"
                                "INSERT INTO attribute_values VALUES(78, 0, 0, x'00');"
                                "UPDATE entries SET parent = 2 WHERE name = 'A'");
    const auto problems = kto::tool::checkStore(store.string());
    std::string all;
    for (const auto& p : problems) {
        all += p + "\n";
    }
    for (const char* expected :
         {"\"Orphan\" has a missing parent 99", "\"Lost\" belongs to a missing entry 77",
          "belongs to a missing attribute", "entries are not reachable from the root",
          "\"Wide\" value 0: 4 bytes where type 5 takes 8 bytes",
          "\"Text\" value 0: 2 bytes where type 7 takes well-formed UTF-16 ending in its one "
          "NUL"}) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    }
    EXPECT_EQ(run("check " + store.string()).status, 1);
}

} // namespace
