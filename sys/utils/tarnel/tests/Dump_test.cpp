// tarnel-dump run as a process against the demo stores.
#include "Interchange.h"
#include "TarnelVersion.h"
#include "TestStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <sys/stat.h>

using kto::testing::DataSources;
using kto::testing::TempDir;

namespace {

using Result = kto::testing::ProcessResult;

// The redirect is shell text appended to the command. Its order matters where a caller redirects
// both streams.
Result run(const std::string& arguments, const char* redirect = "2>/dev/null") {
    return kto::testing::runProgram(TARNEL_DUMP_EXE, arguments, redirect);
}

// Gives each test its own copy of the sample stores, imported afresh, so a test may damage or lock
// them without affecting the next one.
class DumpTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the data-source file already names both stores before
    // they exist. Nothing reads them until a test starts the tool.
    void SetUp() override {
        for (const char* name : {"main", "lhc"}) {
            std::ifstream in(std::string(SAMPLE_DIR) + "/" + name + ".jsonl");
            ktostore::importStore(in, dir / (std::string(name) + ".db"), false);
        }
    }
    TempDir dir;
    // Must stay below dir, since members are initialised in the order of declaration and this one
    // uses dir. It is what lets runs without --store or --cache find the stores.
    DataSources sources{dir, dir / "main.db", dir / "lhc.db"};
};

TEST_F(DumpTest, TreePanesShowTheFirstFillAndExpandToTheAskedDepth) {
    const Result top = run("--pane directory");
    ASSERT_EQ(top.status, 0);
    // Each level indents by two spaces, and an attribute's label brings one space of its own: the
    // attribute under a top entry has three, its value four. The brackets hold the class and the
    // tag in hexadecimal.
    EXPECT_EQ(top.out.rfind("Contexts[CLASS-ContextNode][2] (cid:0x00000001)\n"
                            "   ATTRIBUTE-contextNodeID\n"
                            "    00000001\n"
                            "ServerNeighborhoods[CLASS-Container][1]\n",
                            0),
              0u)
        << top.out;
    // An entry that is not expanded shows a single placeholder line where its children would be.
    EXPECT_NE(top.out.find("\nUnconfigured[CLASS-Container][5]\n  Dummy node\n"),
              std::string::npos);
    EXPECT_EQ(top.out.find("North"), std::string::npos); // not expanded

    // Depth counts levels of entries from the top: ServerNeighborhoods is 1, North 2 and SRV01 3,
    // so 3 is the smallest depth that shows the server.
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
    // In JSON there is no indentation, so the leading space seen here belongs to the label itself.
    EXPECT_EQ(json[0]["children"][0]["label"], " ATTRIBUTE-contextNodeID");
    EXPECT_EQ(json[0]["children"][0]["children"][0]["image"], 1);
}

TEST_F(DumpTest, ListPanesPrintTextAndDnInTheListsOrder) {
    // Rows follow the ID, not the tree: EMEA with 11 stands before Americas with 13, although the
    // directory pane shows Americas first. The entry that yields "Error" instead of an ID comes
    // last.
    const Result contexts = run("--pane contextids");
    ASSERT_EQ(contexts.status, 0);
    EXPECT_EQ(contexts.out,
              "00000001\tContexts\n00000010\tContexts/Sales\n00000011\tContexts/Sales/EMEA\n"
              "00000012\tContexts/Sales/EMEA/Berlin\n00000013\tContexts/Sales/Americas\n"
              "00000020\tContexts/Operations\nError\tContexts/Operations/Unnumbered\n");
    // The shell applies redirects from left to right: standard error first joins the captured
    // output, then standard output is thrown away. The other way round both would be lost.
    const Result traced = run("--pane contextids --trace", "2>&1 >/dev/null");
    EXPECT_NE(traced.out.find("00000012, Contexts/Sales/EMEA/Berlin\n"), std::string::npos)
        << traced.out;

    const Result uids = run("--pane uids --format json");
    ASSERT_EQ(uids.status, 0);
    const auto rows = nlohmann::json::parse(uids.out);
    // Stops the test before rows[0] is read from a list that is too short, and makes sure the loop
    // below has pairs to compare.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0]["text"], "0x0000000000000100");
    EXPECT_EQ(rows[0]["dn"], "ServerNeighborhoods/North/SRV01/Billing");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The texts have a fixed width, 0x and sixteen digits, so comparing strings orders them as
        // numbers. The strict comparison also rules out a UID that appears twice.
        EXPECT_LT(rows[i - 1]["text"].get<std::string>(), rows[i]["text"].get<std::string>());
    }
}

// Standard output and standard error apart.
struct Streams {
    // No process exits with -1, so a result that was never filled in cannot pass for an expected
    // status.
    int status = -1;
    std::string out;
    std::string err;
};

// Sends standard error to a file in the test's directory and reads it back once the process has
// ended. The shell empties the file at each run, so messages from an earlier call do not linger.
Streams runApart(const TempDir& dir, const std::string& arguments) {
    const auto errFile = dir / "stderr.txt";
    // The joined string is a temporary that lives until the end of this statement, which covers
    // the whole run() call that uses its pointer.
    const Result result = run(arguments, ("2>" + errFile.string()).c_str());
    std::ifstream in(errFile);
    return {result.status, result.out, std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST_F(DumpTest, APaneThatASearchCutShortPrintsNothingAndSaysItIsIncomplete) {
    // "Contexts/Sales" renamed to "": the search below its DN fails, part way through each walk,
    // after rows and nodes before it were read.
    kto::testing::runSql(dir / "main.db", "UPDATE entries SET name = '' WHERE name = 'Sales'");
    // Covers panes, formats and bases whose walk passes the renamed entry. Empty output is the
    // point: the tool has to hold its rows back until the walk has ended, or a reader could take
    // the first part for the whole.
    for (const char* arguments :
         {"--pane contextids", "--pane contextids --format json", "--pane directory --depth 3",
          "--pane directory --depth 3 --format json", "--pane directory --depth 3 --format csv",
          "--pane directory --base Contexts --depth 2", "--pane contextids --base Contexts"}) {
        const Streams result = runApart(dir, arguments);
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
        EXPECT_EQ(result.err.rfind("tarnel-dump: main store: incomplete: ", 0), 0u)
            << arguments << "\n"
            << result.err;
    }
    // The walks that do not pass there stay whole.
    EXPECT_EQ(run("--pane uids").status, 0);
    // At its default depth the tree stops at the top level, so it never searches below the renamed
    // entry.
    EXPECT_EQ(run("--pane directory").status, 0);
}

// A store whose every entry row is out of range reads as empty panes; each says it left rows
// out, and how many, instead of printing an empty pane as if it were whole.
TEST_F(DumpTest, APaneThatLeftDamagedRowsOutPrintsNothingAndSaysHowMany) {
    kto::testing::runSql(dir / "main.db", "UPDATE entries SET tag = -1");
    for (const char* arguments :
         {"--pane directory", "--pane directory --format json", "--pane contextids --format csv",
          "--pane uids", "--pane compare", "--stats"}) {
        const Streams result = runApart(dir, arguments);
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
        // Only the first line is judged here, as the tool may say more after it. Without a
        // newline, substr takes the whole text.
        const std::string said = result.err.substr(0, result.err.find('\n'));
        EXPECT_EQ(said.rfind("tarnel-dump: main store: ", 0), 0u) << arguments << ": " << said;
        EXPECT_NE(said.find(" damaged rows skipped (ktostore check names them)"), std::string::npos)
            << arguments << ": " << said;
    }
    // The five entries of the sample store's root level, each counted once.
    EXPECT_EQ(runApart(dir, "--pane directory --depth 3").err,
              "tarnel-dump: main store: 5 damaged rows skipped (ktostore check names them)\n");
    EXPECT_EQ(run("--pane lhc").status, 0); // the cache is sound
}

TEST_F(DumpTest, CsvIsTheWindowsExportOfThePane) {
    const Result uids = run("--pane uids --format csv");
    ASSERT_EQ(uids.status, 0);
    // Rows end in a carriage return and a line feed, unlike the plain newlines of the text format.
    EXPECT_EQ(uids.out.rfind("UID,Full DN Path\r\n"
                             "0x0000000000000100,ServerNeighborhoods/North/SRV01/Billing\r\n",
                             0),
              0u);
    // The description holds a comma and is quoted; the DN after it needs no quotes and has none.
    const Result tree = run("--pane directory --format csv"); // quoted only where needed
    EXPECT_NE(tree.out.find(",\"All servers of the farm, by region\",ServerNeighborhoods\r\n"),
              std::string::npos);
    ASSERT_EQ(tree.status, 0);
    EXPECT_EQ(tree.out.rfind("level,kind,name,text,dn\r\n", 0), 0u);
    // The entry's own name, unescaped, and an attribute's without the label's leading space.
    EXPECT_NE(
        tree.out.find("\r\n1,entry,Slash/Name,Slash/Name[CLASS-Container][4],Slash\\/Name\r\n"),
        std::string::npos)
        << tree.out;
    EXPECT_EQ(tree.out.find(",attribute, "), std::string::npos);
}

TEST_F(DumpTest, ASourceThatCannotBeOpenedIsNamedWithItsLocationAndReason) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // tool runs.
    std::ofstream(dir / "junk.db") << "no store, just text\n";
    const auto junk = (dir / "junk.db").string();
    const auto absent = (dir / "absent.db").string();
    const auto nowhere = (dir / "nowhere.ini").string();
    struct Case {
        const char* what;
        std::string arguments;
        std::string message;
    };
    // Each message is compared as a prefix. Those ending in a newline fix the whole first line;
    // the two without one leave room for more words. The last row names a main store but asks for
    // the cache, so the tool still needs the data-source file.
    const Case cases[] = {
        {"garbage store", "--pane directory --store " + junk,
         "tarnel-dump: main store: not an sqlite file (" + junk + ")\n"},
        {"missing store", "--pane uids --store " + absent,
         "tarnel-dump: main store: file missing (" + absent + ")\n"},
        {"missing cache", "--pane lhc --cache " + absent,
         "tarnel-dump: local host cache: file missing (" + absent + ")\n"},
        {"no data-source file", "--pane contextids",
         "tarnel-dump: main store: no data-source file (" + nowhere + ")"},
        {"cache not in the file", "--pane lhc --store " + (dir / "main.db").string(),
         "tarnel-dump: local host cache: no data-source file (" + nowhere + ")"},
    };
    // Created before the variable is changed, so that its end puts the old value back. Setting the
    // variable first would let this object replace the missing path with its own file.
    DataSources none(dir, {});
    ::setenv("KTO_DATASOURCES", nowhere.c_str(), 1);
    for (const Case& c : cases) {
        const Streams result = runApart(dir, c.arguments);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << c.what << "\n" << result.err;
    }
    // Now the file exists but has no section for the main store, which must be reported
    // differently from a missing file.
    std::ofstream(nowhere) << "[other]\nlocation = sqlite:x.db\n";
    const Streams unnamed = runApart(dir, "--pane directory");
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_NE(unnamed.err.find("main store: no location configured in the data-source file (" +
                               nowhere + ")"),
              std::string::npos)
        << unnamed.err;
}

// A FIFO or a device where a file belongs ends the run at once, saying so; --trace adds
// SQLite's own words on why a store would not open.
TEST_F(DumpTest, WhatIsNoRegularFileFailsAtOnceAndTheTraceAddsSqlitesWords) {
    const std::string fifo = (dir / "fifo").string();
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a tool
    // that simply opened it would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Works like runApart but with a time limit: after 20 seconds timeout ends the tool and
    // returns 124, so a hang shows up as a wrong status instead of blocking the test run.
    const auto runBounded = [&](const std::string& arguments) {
        const auto errFile = dir / "stderr.txt";
        const Result result =
            kto::testing::runProcess("timeout 20 " + std::string(TARNEL_DUMP_EXE) + " " +
                                     arguments + " 2>" + errFile.string());
        std::ifstream in(errFile);
        return Streams{result.status, result.out,
                       std::string(std::istreambuf_iterator<char>(in), {})};
    };
    // The sources member becomes the value of KTO_DATASOURCES for the run.
    struct Case {
        std::string sources;
        std::string arguments;
        std::string message;
    };
    const std::string store = (dir / "main.db").string();
    // Puts a FIFO and an endless device in place of the data-source file, then a FIFO in place of
    // the store while the data-source file is sound.
    const Case cases[] = {
        {fifo, "--pane directory",
         "tarnel-dump: main store: data-source file not read: not a regular file (" + fifo + ")"},
        {"/dev/zero", "--pane uids",
         "tarnel-dump: main store: data-source file not read: not a regular file (/dev/zero)"},
        {sources.file().string(), "--pane directory --store " + fifo,
         "tarnel-dump: main store: not a regular file (" + fifo + ")\n"},
    };
    for (const Case& c : cases) {
        DataSources kept(dir, store, dir / "lhc.db"); // KTO_DATASOURCES comes back after
        ::setenv("KTO_DATASOURCES", c.sources.c_str(), 1);
        const Streams result = runBounded(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }

    kto::testing::SqlSession writer(dir / "main.db");
    // The open transaction keeps the tool out of the store, so it reports a lock. The session has
    // to stay open through both runs below.
    writer.exec("BEGIN EXCLUSIVE");
    const Streams plain = runBounded("--pane directory");
    EXPECT_EQ(plain.err, "tarnel-dump: main store: locked (" + store + ")\n");
    const Streams traced = runBounded("--pane directory --trace");
    // Building on the plain message proves that --trace adds exactly one line and changes nothing
    // before it.
    EXPECT_EQ(traced.err, plain.err + "tarnel-dump: main store: database is locked\n");
    writer.exec("COMMIT");
}

TEST_F(DumpTest, StoreAndCacheOptionsReadFilesWithoutADataSourceFile) {
    // These three outputs serve as the reference and must be taken while the data-source file
    // still names the stores.
    const std::string withFile = run("--pane directory --depth 2").out;
    const std::string cacheWithFile = run("--pane lhc --format json").out;
    const std::string uidsWithFile = run("--pane uids").out;
    // Points the tool at a data-source file that is then deleted, so a run that still relied on it
    // would fail.
    DataSources none(dir, {});
    std::filesystem::remove(none.file());
    const std::string store = "--store " + (dir / "main.db").string();
    const Result main = run("--pane directory --depth 2 " + store);
    EXPECT_EQ(main.status, 0);
    EXPECT_EQ(main.out, withFile);
    const Result cache = run("--pane lhc --format json --cache " + (dir / "lhc.db").string());
    EXPECT_EQ(cache.status, 0);
    EXPECT_EQ(cache.out, cacheWithFile);
    EXPECT_EQ(run("--pane uids " + store).out, uidsWithFile);
    // Each option names one source: the cache is not the main store.
    EXPECT_EQ(run("--pane lhc " + store).status, 1);
}

TEST_F(DumpTest, BaseStartsTheTreeOrTheWalkBelowAnEntry) {
    // The base entry itself is not printed. Its children stand at level 1 without indentation, and
    // depth counts from them, so 2 reaches Berlin.
    const Result tree = run("--pane directory --base Contexts/Sales --depth 2");
    ASSERT_EQ(tree.status, 0);
    EXPECT_EQ(tree.out, "Americas[CLASS-ContextNode][43] (cid:0x00000013)\n"
                        "   ATTRIBUTE-contextNodeID\n"
                        "    00000013\n"
                        "EMEA[CLASS-ContextNode][41] (cid:0x00000011)\n"
                        "   ATTRIBUTE-contextNodeID\n"
                        "    00000011\n"
                        "  Berlin[CLASS-ContextNode][42] (cid:0x00000012)\n"
                        "     ATTRIBUTE-contextNodeID\n"
                        "      00000012\n");
    EXPECT_EQ(run("--pane contextids --base Contexts/Sales").out,
              "00000011\tContexts/Sales/EMEA\n00000012\tContexts/Sales/EMEA/Berlin\n"
              "00000013\tContexts/Sales/Americas\n");
    const Result uids = run("--pane uids --base 'ServerNeighborhoods/South'");
    EXPECT_EQ(uids.out, "0x00000000DEADBE00\tServerNeighborhoods/South/Site A/SRV10\n"
                        "0x5151515151515151\tServerNeighborhoods/South/Site A/SRV10/Archive\n");
    // The shell passes '' as a real but empty argument, which is accepted here, unlike an empty
    // --store.
    EXPECT_EQ(run("--pane directory --base ''").out, run("--pane directory").out); // the root

    // An entry that does not exist, a DN ending in a backslash that escapes nothing, and a name
    // that does not lead anywhere from the cache's root.
    for (const char* bad : {"--pane directory --base Contexts/Nowhere",
                            "--pane uids --base 'Contexts\\'", "--pane lhc --base Sales"}) {
        const Streams result = runApart(dir, bad);
        EXPECT_EQ(result.status, 1) << bad;
        EXPECT_EQ(result.out, "") << bad;
        EXPECT_NE(result.err.find("(--base "), std::string::npos) << bad << "\n" << result.err;
    }
}

TEST_F(DumpTest, JsonNodesCarryWhatTheyStandFor) {
    // One entry whose name contains a slash, with a number stored as bytes, an attribute with two
    // values of which the second is empty, and a child entry without attributes.
    kto::testing::StoreBuilder(dir / "meaning.db")
        .entry("Top\\/Level", "CLASS-Container", 0x11, kto::testing::keyOfKind(9, 5))
        .attribute("Flagged", 5, {kto::littleEndian(0x0102030405060708ull, 8)}, 3)
        .attribute("Two", 10, {{0xAB}, {}})
        .entry("Top\\/Level/Leaf", "CLASS-Leaf", 1, 2)
        .write();
    const Result result =
        run("--pane directory --format json --depth 2 --store " + (dir / "meaning.db").string());
    ASSERT_EQ(result.status, 0);
    const auto json = nlohmann::json::parse(result.out);
    // The escaped slash does not split the DN, so the store has one root entry, not a parent and a
    // child.
    ASSERT_EQ(json.size(), 1u);
    const auto& top = json[0];
    EXPECT_EQ(top["kind"], "entry");
    EXPECT_EQ(top["dn"], "Top\\/Level");
    EXPECT_EQ(top["name"], "Top/Level");
    EXPECT_EQ(top["class"], "CLASS-Container");
    // JSON carries the tag as a number, 17, while the label checked below shows the same tag as
    // [11].
    EXPECT_EQ(top["tag"], 0x11);
    EXPECT_EQ(top["key"], kto::testing::keyOfKind(9, 5));
    EXPECT_EQ(top["state"], 2);
    EXPECT_EQ(top["label"].get<std::string>().rfind("Top/Level[CLASS-Container][11]", 0), 0u);

    // Looking children up by label frees the test from their order. The labels keep their leading
    // space, and at() throws on a missing one where [] would add an empty entry.
    std::map<std::string, nlohmann::json> byLabel;
    for (const auto& child : top["children"]) {
        byLabel[child["label"]] = child;
    }
    const auto& flagged = byLabel.at(" Flagged");
    EXPECT_EQ(flagged["kind"], "attribute");
    EXPECT_EQ(flagged["name"], "Flagged");
    EXPECT_EQ(flagged["type"], 5);
    EXPECT_EQ(flagged["flag"], 3);
    EXPECT_EQ(flagged["children"][0]["kind"], "value");
    // The hex text follows the stored order, lowest byte first, while the label shows the number:
    // 08 07 06 05 04 03 02 01 reads as 0x0102030405060708.
    EXPECT_EQ(flagged["children"][0]["hex"], "0807060504030201");
    EXPECT_EQ(flagged["children"][0]["label"], "0x0102030405060708");
    const auto& two = byLabel.at(" Two");
    ASSERT_EQ(two["children"].size(), 2u);
    EXPECT_EQ(two["children"][0]["hex"], "ab");
    // An empty value keeps its place in the list and gives an empty string.
    EXPECT_EQ(two["children"][1]["hex"], "");

    const auto leaf = std::find_if(top["children"].begin(), top["children"].end(),
                                   [](const auto& c) { return c["kind"] == "entry"; });
    ASSERT_NE(leaf, top["children"].end());
    EXPECT_EQ((*leaf)["dn"], "Top\\/Level/Leaf");
    EXPECT_EQ((*leaf)["class"], "CLASS-Leaf");
    // The leaf is at the depth limit, so it still has its placeholder although nothing lies below
    // it.
    EXPECT_EQ((*leaf)["children"][0]["kind"], "placeholder");
    EXPECT_EQ((*leaf)["children"][0]["label"], "Dummy node");
}

// Names that would break a row, drive a terminal or read as other names. Text and CSV show each
// hidden character as an escape; JSON keeps names, DNs and texts exact, and its labels show what
// the window shows.
TEST(DumpHiddenCharacters, TextAndCsvEscapeThemAndJsonKeepsThemExact) {
    struct Case {
        const char* json;    // the name in the interchange line
        std::string name;    // its UTF-8
        std::string escaped; // in text and CSV
        std::string symbols; // in the window's labels
    };
    const std::vector<Case> cases = {
        {R"(invoice\u202efdp.exe)", "invoice\u202Efdp.exe", R"(invoice\u202Efdp.exe)",
         R"(invoice\u202Efdp.exe)"},
        {R"(\u2066admin\u2069)", "\u2066admin\u2069", R"(\u2066admin\u2069)",
         R"(\u2066admin\u2069)"},
        {R"(ad\u200bmin)", "ad\u200Bmin", R"(ad\u200Bmin)", R"(ad\u200Bmin)"},
        {R"(\u200e\u061cmarked)", "\u200E\u061Cmarked", R"(\u200E\u061Cmarked)",
         R"(\u200E\u061Cmarked)"},
        {R"(two\u2028lines)", "two\u2028lines", R"(two\u2028lines)", R"(two\u2028lines)"},
        {R"(A\u001b[31mB)", "A\x1b[31mB", R"(A\x1B[31mB)", "A\u241B[31mB"},
        {R"(tag\udb40\udc41)", "tag\U000E0041", R"(tag\U000E0041)", R"(tag\U000E0041)"},
    };
    TempDir dir;
    std::stringstream lines;
    lines << R"({"dn":"Ctx","class":"CLASS-ContextNode","tag":1,"key":"0x0000000000000001",)"
          << R"("attributes":[{"name":"ATTRIBUTE-contextNodeID","type":7,"flag":0,)"
          << R"("values":[{"text":"id\u202e1"}]}]})" << '\n';
    lines << R"({"dn":"ServerNeighborhoods","class":"CLASS-Container","tag":1,)"
          << R"("key":"0x0000000000000002","attributes":[]})" << '\n';
    // The index supplies the last digit of each key and, plus one, the UID, so that all differ.
    // The key has its sixteen digits only while the index is a single digit.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        lines << R"({"dn":"ServerNeighborhoods/)" << cases[i].json
              << R"(","class":"CLASS-Server","tag":17,"key":"0x0000000B0000000)" << i
              << R"(","attributes":[{"name":"ATTRIBUTE-uid","type":5,"flag":0,"values":[{"u64":"0x)"
              << i + 1 << R"("}]}]})" << '\n';
    }
    ktostore::importStore(lines, dir / "hidden.db", false);
    const std::string store = (dir / "hidden.db").string();
    // Gives the same file as store and cache, so no data-source file is consulted. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    const auto dump = [&](const std::string& arguments) {
        const Result result = run(arguments + " --store '" + store + "' --cache '" + store + "'");
        EXPECT_EQ(result.status, 0) << arguments;
        return result.out;
    };
    const std::string uidText = dump("--pane uids");
    const std::string uidCsv = dump("--pane uids --format csv");
    const std::string treeText = dump("--pane directory --depth 2");
    const std::string treeCsv = dump("--pane directory --depth 2 --format csv");
    const std::string contextText = dump("--pane contextids");
    const std::string contextCsv = dump("--pane contextids --format csv");
    // First proves that no raw character gets through; the searches after it prove that the
    // escapes took their place.
    for (const std::string* out :
         {&uidText, &uidCsv, &treeText, &treeCsv, &contextText, &contextCsv}) {
        for (const char* raw :
             {"\u202E", "\u2066", "\u200B", "\u200E", "\u061C", "\u2028", "\x1b", "\U000E0041"}) {
            EXPECT_EQ(out->find(raw), std::string::npos) << *out;
        }
    }
    EXPECT_NE(contextText.find("id\\u202E1\tCtx\n"), std::string::npos) << contextText;
    EXPECT_NE(contextCsv.find("\r\nid\\u202E1,Ctx\r\n"), std::string::npos) << contextCsv;
    for (const Case& c : cases) {
        const std::string dn = "ServerNeighborhoods/" + c.escaped;
        EXPECT_NE(uidText.find("\t" + dn + "\n"), std::string::npos) << c.escaped;
        EXPECT_NE(uidCsv.find("," + dn + "\r\n"), std::string::npos) << c.escaped;
        EXPECT_NE(treeText.find("\n  " + c.escaped + "[CLASS-Server][11]"), std::string::npos)
            << c.escaped << "\n"
            << treeText;
        // The columns are level, kind, name and text, so the escaped name must appear twice:
        // alone, and at the start of the label.
        EXPECT_NE(treeCsv.find("\r\n2,entry," + c.escaped + "," + c.escaped + "[CLASS-Server][11]"),
                  std::string::npos)
            << c.escaped << "\n"
            << treeCsv;
        EXPECT_NE(treeCsv.find("," + dn + "\r\n"), std::string::npos) << c.escaped;
    }

    const auto uidJson = nlohmann::json::parse(dump("--pane uids --format json"));
    std::set<std::string> dns;
    for (const auto& row : uidJson) {
        dns.insert(row["dn"].get<std::string>());
    }
    const auto contextJson = nlohmann::json::parse(dump("--pane contextids --format json"));
    ASSERT_EQ(contextJson.size(), 1u);
    EXPECT_EQ(contextJson[0]["text"], "id\u202E1");
    const auto treeJson = nlohmann::json::parse(dump("--pane directory --depth 2 --format json"));
    std::map<std::string, std::string> labels; // by exact name
    for (const auto& top : treeJson) {
        for (const auto& child : top["children"]) {
            if (child["kind"] == "entry") {
                // Joining the parent's DN and the name works without escaping because none of
                // these names contains a slash or backslash.
                EXPECT_EQ(child["dn"], "ServerNeighborhoods/" + child["name"].get<std::string>());
                labels[child["name"]] = child["label"];
            }
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(dns.count("ServerNeighborhoods/" + c.name), 1u) << c.escaped;
        // Has to come before the lookup below, since [] would insert an empty label for a missing
        // name.
        ASSERT_EQ(labels.count(c.name), 1u) << c.escaped;
        EXPECT_EQ(labels[c.name].rfind(c.symbols + "[CLASS-Server][11]", 0), 0u) << labels[c.name];
    }
}

TEST_F(DumpTest, VersionHelpAndBadArgumentsExitAsToolsDo) {
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out,
              std::string("tarnel-dump ") + tarnel::kVersion + "\n" + tarnel::kLicence + "\n");
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--store"), std::string::npos);
    // In turn: no pane at all, an unknown pane, a depth below 1, an unknown format, an unknown
    // option, an option without its value and an empty file name. All count as usage errors with
    // status 2, not as a store that failed to open.
    for (const char* bad :
         {"", "--pane elsewhere", "--pane lhc --depth 0", "--pane lhc --format xml",
          "--pane lhc --extra", "--pane lhc --store", "--pane lhc --store ''"}) {
        const Result result = run(bad, "2>&1");
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_NE(result.out.find("usage: tarnel-dump"), std::string::npos) << bad;
    }
}

} // namespace
