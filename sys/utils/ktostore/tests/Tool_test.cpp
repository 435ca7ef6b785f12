// The store tool run as a process, as its users run it.
#include "Generator.h"
#include "KtoDirect.h"
#include "KtoStoreTool.h"
#include "TarnelVersion.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kto::testing::TempDir;
namespace fs = std::filesystem;

namespace {

using Result = kto::testing::ProcessResult;

Result run(const std::string& arguments) {
    return kto::testing::runProgram(KTOSTORE_EXE, arguments, "2>&1");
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
    kto::testing::runSql(store, "INSERT INTO entries VALUES(60, 1, 'WideTag', 'C', 4294967301, 0);"
                                "INSERT INTO entries VALUES(61, -3, 'NegativeParent', 'C', 0, 0);"
                                "INSERT INTO entries VALUES(62, 1, 'TextKey', 'C', 0, 'k');"
                                "INSERT INTO entries VALUES(-4, 1, 'NegativeId', 'C', 0, 0);"
                                "INSERT INTO attributes VALUES(1, 5, 'WideType', 65543, 0);"
                                "INSERT INTO attributes VALUES(1, 6, 'WideFlag', 7, 65536);"
                                "INSERT INTO attributes VALUES(1, 7, 'Text', 7, 0);"
                                "INSERT INTO attribute_values VALUES(1, 7, 0, 'not a blob')");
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

TEST(Tool, UsageVersionAndUnknownSubcommandsExitAsToolsDo) {
    struct Case {
        const char* arguments;
        int status;
        std::string output; // a part of standard output and error together
    };
    const Case cases[] = {
        {"--version", 0,
         std::string("ktostore ") + tarnel::kVersion + "\n" + tarnel::kLicence + "\n"},
        {"--help", 0, "Subcommands:"},
        {"", 2, "A subcommand is required"},
        {"frob", 2,
         "ktostore: unknown subcommand 'frob'; the subcommands are check export generate"},
        {"frob --version", 2, "unknown subcommand 'frob'"},
        {"--frob", 2, "--frob"},
        {"import --frob a b", 2, "--frob"},
    };
    for (const Case& c : cases) {
        const Result result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_NE(result.out.find(c.output), std::string::npos) << c.arguments << "\n"
                                                                << result.out;
    }
}

TEST(Tool, SummariesCountInWordsAndProgressShowsOnATerminalOnly) {
    TempDir dir;
    const std::string one = (dir / "one.jsonl").string();
    std::ofstream(one) << R"({"dn":"A","class":"C","tag":1,"key":1,"attributes":[]})"
                       << "\n";
    const std::string sample = std::string(SAMPLE_DIR) + "/main.jsonl";
    const std::string store = (dir / "s.db").string();
    const std::string exported = (dir / "e.jsonl").string();
    struct Case {
        std::string arguments;
        std::string summary;
    };
    const Case cases[] = {
        {"import " + one + " " + store, "ktostore: wrote 1 entry to " + store + "\n"},
        {"export " + store + " " + exported, "ktostore: wrote 1 entry to " + exported + "\n"},
        {"import --force " + sample + " " + store, "ktostore: wrote 28 entries to " + store + "\n"},
        {"export " + store + " " + exported, "ktostore: wrote 28 entries to " + exported + "\n"},
        {"generate --force --entries 1 " + store, "ktostore: wrote 1 entry to " + store + "\n"},
    };
    for (const Case& c : cases) {
        // Not a terminal: the summary and nothing else.
        EXPECT_EQ(run(c.arguments).out, c.summary) << c.arguments;
    }
    // On a terminal (script gives the program one) a line is drawn, rewritten in place and wiped
    // before the summary.
    for (const char* verb : {"importing", "exported"}) {
        const std::string arguments = verb == std::string("importing")
                                          ? "import --force " + sample + " " + store
                                          : "export " + store + " " + exported;
        const Result onTerminal = kto::testing::runProcess(
            "script -qec '" + std::string(KTOSTORE_EXE) + " " + arguments + "' /dev/null");
        EXPECT_EQ(onTerminal.status, 0) << verb;
        EXPECT_EQ(onTerminal.out.rfind(std::string("\rktostore: ") + verb, 0), 0u)
            << verb << "\n"
            << onTerminal.out;
        EXPECT_NE(onTerminal.out.find("\x1b[K\r\x1b[Kktostore: wrote 28 entries to "),
                  std::string::npos)
            << verb << "\n"
            << onTerminal.out;
    }
}

// Such an export could not be imported again.
TEST(Tool, ExportRefusesNumbersBeyondTheirField) {
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE entries SET tag = 4294967301", "entry 1: a parent, tag or key out of range"},
        {"UPDATE entries SET key = 'k'", "entry 1: a parent, tag or key out of range"},
        {"UPDATE attributes SET type = 65543", "attribute \"Name\": a type or flag out of range"},
        {"UPDATE attributes SET flag = -1", "attribute \"Name\": a type or flag out of range"},
    };
    for (const auto& [damage, message] : cases) {
        TempDir dir;
        const auto store = dir / "store.db";
        kto::testing::StoreBuilder(store).entry("A").text("Name", "a").write();
        kto::testing::runSql(store, damage);
        const Result exported = run("export " + store.string());
        EXPECT_EQ(exported.status, 1) << damage;
        EXPECT_NE(exported.out.find(message), std::string::npos) << exported.out;
    }
}

// SQLite here takes names that begin with "file:" for URIs unless told otherwise.
TEST(Tool, APathThatBeginsWithFileIsAFileName) {
    TempDir dir;
    std::ofstream(dir / "plain.jsonl") << R"({"dn":"Plain","class":"C","tag":1,"key":1})"
                                       << "\n";
    std::ofstream(dir / "literal.jsonl") << R"({"dn":"Literal","class":"C","tag":2,"key":2})"
                                         << "\n"
                                         << R"({"dn":"Literal/Child","class":"C","tag":3,"key":3})"
                                         << "\n";
    const std::string in = "cd " + dir.path().string() + " && ";
    ASSERT_EQ(run("import plain.jsonl x.db").status, 1); // not in the folder yet
    ASSERT_EQ(kto::testing::runProcess(in + KTOSTORE_EXE + " import plain.jsonl x.db 2>&1").status,
              0);
    ASSERT_EQ(
        kto::testing::runProcess(in + KTOSTORE_EXE + " import literal.jsonl file:x.db 2>&1").status,
        0);
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(item.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"file:x.db", "literal.jsonl", "plain.jsonl", "x.db"}));
    const Result info = kto::testing::runProcess(in + KTOSTORE_EXE + " info file:x.db");
    EXPECT_NE(info.out.find("entries: 2\n"), std::string::npos) << info.out;
    const Result exported = kto::testing::runProcess(in + KTOSTORE_EXE + " export file:x.db");
    EXPECT_NE(exported.out.find("\"Literal/Child\""), std::string::npos) << exported.out;
    EXPECT_EQ(kto::testing::runProcess(in + KTOSTORE_EXE + " check file:x.db").out,
              "file:x.db: ok\n");

    // The library the same way, through a data source naming the file relative to its folder.
    const kto::testing::LocationSources sources(dir, "sqlite:file:x.db");
    KTO_PS_Directory directory;
    EXPECT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    kto::testing::FirstEntry first(directory, u"");
    ASSERT_EQ(first.read(), KTO_OK);
    EXPECT_EQ(first.name.view(), u"Literal");
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in the folder with its size and a digest of its bytes (a link's as its target), so
// that a test sees both a changed file and one left behind.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
        const std::string bytes = bytesOf(item.path());
        out[item.path().filename().string()] =
            item.is_symlink()   ? "-> " + fs::read_symlink(item.path()).string()
            : bytes.size() < 64 ? bytes
                                : std::to_string(bytes.size()) + " bytes, " +
                                      std::to_string(std::hash<std::string>()(bytes));
    }
    return out;
}

TEST(ToolWrites, NeitherExportNorImportWritesOverWhatItReads) {
    TempDir dir;
    const fs::path store = dir / "s.db";
    ASSERT_EQ(run("import " + std::string(SAMPLE_DIR) + "/main.jsonl " + store.string()).status, 0);
    fs::copy_file(std::string(SAMPLE_DIR) + "/main.jsonl", dir / "main.jsonl");
    fs::create_hard_link(store, dir / "hard.db");
    fs::create_symlink("s.db", dir / "soft.db");
    const auto before = contents(dir.path());
    const std::string in = "cd " + dir.path().string() + " && " + KTOSTORE_EXE + " ";
    const std::string cases[] = {
        in + "export s.db s.db",     in + "export s.db ./s.db",
        in + "export s.db hard.db",  in + "export s.db soft.db",
        in + "export soft.db s.db",  in + "export s.db s.db-journal",
        in + "export s.db s.db-wal", in + "import --force main.jsonl main.jsonl",
    };
    for (const std::string& command : cases) {
        const Result result = kto::testing::runProcess(command + " 2>&1");
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.out.rfind("ktostore: will not write ", 0), 0u) << result.out;
        EXPECT_EQ(contents(dir.path()), before) << command;
    }
}

TEST(ToolWrites, AFailedExportLeavesTheOldOutputAsItWas) {
    TempDir dir;
    const fs::path store = dir / "s.db";
    ASSERT_EQ(run("import " + std::string(SAMPLE_DIR) + "/main.jsonl " + store.string()).status, 0);
    kto::testing::StoreBuilder(dir / "damaged.db").entry("A").write();
    kto::testing::runSql(dir / "damaged.db", "UPDATE entries SET tag = 4294967301");
    std::ofstream(dir / "junk.db") << "not a store\n";
    const fs::path out = dir / "out.jsonl";
    std::ofstream(out) << "the old output\n";
    const auto before = contents(dir.path());
    struct Case {
        std::string command;
        std::string message;
    };
    const std::string tool = std::string(KTOSTORE_EXE) + " export ";
    const Case cases[] = {
        {tool + (dir / "missing.db").string() + " " + out.string(), "file missing"},
        {tool + (dir / "junk.db").string() + " " + out.string(), "not a"},
        {tool + (dir / "damaged.db").string() + " " + out.string(), "out of range"},
        // A file size limit stands in for a full disk: the writes fail part way.
        {"trap '' XFSZ; ulimit -f 4; " + tool + store.string() + " " + out.string(),
         "ktostore: cannot write " + out.string() + ": File too large"},
    };
    for (const Case& c : cases) {
        const Result result = kto::testing::runProcess("sh -c \"" + c.command + "\" 2>&1");
        EXPECT_EQ(result.status, 1) << c.command;
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        EXPECT_EQ(contents(dir.path()), before) << c.command;
    }
    const Result full = run("export " + store.string() + " /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, "ktostore: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(run("export " + store.string() + " > /dev/full").status, 1);
}

// A real export interrupted part way, as Ctrl+C in a terminal interrupts it.
TEST(ToolWrites, AnInterruptedExportLeavesTheOldOutputAndNoTemporaryFile) {
    TempDir dir;
    const fs::path store = dir / "big.db";
    ASSERT_EQ(run("generate --entries 20000 " + store.string()).status, 0);
    const fs::path out = dir / "out.jsonl";
    std::ofstream(out) << "the old output\n";
    const auto before = contents(dir.path());

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGINT); // whatever this test inherited
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = KTOSTORE_EXE, verb = "export", from = store.string(), to = out.string();
    char* arguments[] = {program.data(), verb.data(), from.data(), to.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &files, &attributes, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);

    // Once part of the export is written, wherever it is written, the signal.
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < deadline) {
        for (const fs::directory_entry& item : fs::directory_iterator(dir.path())) {
            std::error_code ignored;
            const std::uintmax_t size = fs::file_size(item.path(), ignored);
            started = started ||
                      (item.path() == out ? size != 15 // "the old output\n"
                                          : before.count(item.path().filename().string()) == 0 &&
                                                size > 0 && !ignored);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << "the export ended before the signal: " << status;
    EXPECT_EQ(contents(dir.path()), before);
}

TEST(ToolWrites, ImportOfNoEntriesLeavesTheStoreAsItWas) {
    TempDir dir;
    const fs::path store = dir / "s.db";
    ASSERT_EQ(run("import " + std::string(SAMPLE_DIR) + "/main.jsonl " + store.string()).status, 0);
    std::ofstream(dir / "empty.jsonl") << "";
    std::ofstream(dir / "blank.jsonl") << "\n \n\t\n";
    const auto before = contents(dir.path());
    for (const char* input : {"empty.jsonl", "blank.jsonl"}) {
        const Result result =
            run("import --force " + (dir / input).string() + " " + store.string());
        EXPECT_EQ(result.status, 1) << input;
        EXPECT_NE(result.out.find("no entries"), std::string::npos) << result.out;
        EXPECT_EQ(contents(dir.path()), before) << input;
    }
    EXPECT_EQ(run("import --force - " + store.string() + " < /dev/null").status, 1);
    EXPECT_EQ(contents(dir.path()), before);
}

} // namespace
