// tarnel-dump run as a process against the demo stores.
#include "Interchange.h"
#include "TestStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using kto::testing::DataSources;
using kto::testing::TempDir;

namespace {

using Result = kto::testing::ProcessResult;

Result run(const std::string& arguments, const char* redirect = "2>/dev/null") {
    return kto::testing::runProcess(std::string(TARNEL_DUMP_EXE) + " " + arguments + " " +
                                    redirect);
}

class DumpTest : public ::testing::Test {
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

TEST_F(DumpTest, TreePanesShowTheFirstFillAndExpandToTheAskedDepth) {
    const Result top = run("--pane directory");
    ASSERT_EQ(top.status, 0);
    EXPECT_EQ(top.out.rfind("Contexts[CLASS-ContextNode][2] (cid:0x00000001)\n"
                            "   ATTRIBUTE-contextNodeID\n"
                            "    00000001\n"
                            "ServerNeighborhoods[CLASS-Container][1]\n",
                            0),
              0u)
        << top.out;
    EXPECT_NE(top.out.find("\nUnconfigured[CLASS-Container][5]\n  Dummy node\n"),
              std::string::npos);
    EXPECT_EQ(top.out.find("North"), std::string::npos); // not expanded

    const Result deeper = run("--pane directory --depth 3");
    ASSERT_EQ(deeper.status, 0);
    EXPECT_NE(deeper.out.find("\n  North[CLASS-Neighborhood][10]\n     Region\n      North\n"
                              "    SRV01[CLASS-Server][11] (north-srv01)\n"),
              std::string::npos)
        << deeper.out;

    const Result lhc = run("--pane lhc --format json");
    ASSERT_EQ(lhc.status, 0);
    const auto json = nlohmann::json::parse(lhc.out);
    ASSERT_TRUE(json.is_array());
    EXPECT_EQ(json[0]["label"], "Contexts[CLASS-ContextNode][2] (cid:0x00000001)");
    EXPECT_EQ(json[0]["image"], 2);
    EXPECT_EQ(json[0]["state"], 0);
    EXPECT_EQ(json[0]["children"][0]["label"], " ATTRIBUTE-contextNodeID");
    EXPECT_EQ(json[0]["children"][0]["children"][0]["image"], 1);
}

TEST_F(DumpTest, ListPanesPrintTextAndDnInTheListsOrder) {
    const Result contexts = run("--pane contextids");
    ASSERT_EQ(contexts.status, 0);
    EXPECT_EQ(contexts.out,
              "00000001\tContexts\n00000010\tContexts/Sales\n00000011\tContexts/Sales/EMEA\n"
              "00000012\tContexts/Sales/EMEA/Berlin\n00000013\tContexts/Sales/Americas\n"
              "00000020\tContexts/Operations\nError\tContexts/Operations/Unnumbered\n");
    const Result traced = run("--pane contextids --trace", "2>&1 >/dev/null");
    EXPECT_NE(traced.out.find("00000012, Contexts/Sales/EMEA/Berlin\n"), std::string::npos)
        << traced.out;

    const Result uids = run("--pane uids --format json");
    ASSERT_EQ(uids.status, 0);
    const auto rows = nlohmann::json::parse(uids.out);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0]["text"], "0x0000000000000100");
    EXPECT_EQ(rows[0]["dn"], "ServerNeighborhoods/North/SRV01/Billing");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LT(rows[i - 1]["text"].get<std::string>(), rows[i]["text"].get<std::string>());
    }
}

TEST_F(DumpTest, CsvIsTheWindowsExportOfThePane) {
    const Result uids = run("--pane uids --format csv");
    ASSERT_EQ(uids.status, 0);
    EXPECT_EQ(uids.out.rfind("UID,Full DN Path\r\n"
                             "0x0000000000000100,ServerNeighborhoods/North/SRV01/Billing\r\n",
                             0),
              0u);
    const Result tree = run("--pane directory --format csv"); // quoted only where needed
    EXPECT_NE(tree.out.find(",\"All servers of the farm, by region\",ServerNeighborhoods\r\n"),
              std::string::npos);
    ASSERT_EQ(tree.status, 0);
    EXPECT_EQ(tree.out.rfind("level,kind,label,dn\r\n", 0), 0u);
    EXPECT_NE(tree.out.find("\r\n1,entry,Slash/Name[CLASS-Container][4],Slash\\/Name\r\n"),
              std::string::npos)
        << tree.out;
}

TEST_F(DumpTest, UnreachableSourcesPrintNothingAndBadArgumentsExitTwo) {
    std::filesystem::remove(dir / "lhc.db");
    const Result lhc = run("--pane lhc");
    EXPECT_EQ(lhc.status, 0);
    EXPECT_EQ(lhc.out, "");
    for (const char* bad : {"", "--pane elsewhere", "--pane lhc --depth 0",
                            "--pane lhc --format xml", "--pane lhc --extra"}) {
        const Result result = run(bad, "2>&1");
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_NE(result.out.find("usage: tarnel-dump"), std::string::npos) << bad;
    }
}

} // namespace
