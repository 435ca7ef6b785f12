// Hostile store files, each made here from a real store, read through every pane of the browser
// (tarnel-dump) and by the store tool's check and info: no crash, no hang, no file created or
// changed beside the store, and the answer each kind calls for.
#include "TestStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using kto::testing::ProcessResult;
using kto::testing::runSql;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

// Spelled as --pane takes them. The parameterised test also compares against the text "directory",
// because a Kind's expected status and message describe that pane alone.
constexpr const char* kPanes[] = {"directory", "lhc", "contextids", "uids"};
constexpr int kSecondsPerRun = 60; // a hang guard, with room for the sanitizers

// What a folder holds: each name with its type, size, bytes and modification time.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // A sorted map, so two snapshots compare equal whatever order the directory iterator returns
    // the names in.
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
        // lstat describes the name itself, so a FIFO is only looked at and a symbolic link is not
        // followed.
        struct stat info {};
        ::lstat(item.path().c_str(), &info);
        std::ostringstream facts;
        facts << info.st_mode << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.'
              << info.st_mtim.tv_nsec;
        // Only regular files with the owner's read bit are opened. Opening a FIFO here would block
        // the test until some writer came. The hash is compared only with others made in the same
        // process, which is as far as std::hash promises equal results.
        if (S_ISREG(info.st_mode) && (info.st_mode & S_IRUSR)) {
            std::ifstream file(item.path(), std::ios::binary);
            facts << ' '
                  << std::hash<std::string>()(
                         std::string(std::istreambuf_iterator<char>(file), {}));
        }
        out[item.path().filename().string()] = facts.str();
    }
    return out;
}

// Runs through the shell with stderr joined to stdout, so a test can look for error messages in
// the result's text. When the limit passes, timeout ends with status 124, which the callers' check
// for 0 or 1 then rejects. The program may itself be a command prefix, as withFaults uses it.
ProcessResult run(const std::string& program, const std::string& arguments) {
    return kto::testing::runProcess("timeout " + std::to_string(kSecondsPerRun) + " " + program +
                                    " " + arguments + " 2>&1");
}

// A small real store: a folder with a server, a context node and uids below it.
void writeBase(const fs::path& store) {
    // Several kinds below address rows by id and count on Zone being 1, SRV01 being 2 and Ctx
    // being 3. An entry added before or between these changes what those kinds damage.
    StoreBuilder(store)
        .entry("Zone", "CLASS-Folder", 1, kto::testing::keyOfKind(3))
        .u64("ATTRIBUTE-uid", 0x100)
        .entry("Zone/SRV01", "CLASS-Server", 2, kto::testing::keyOfKind(11))
        .text("KTOSrvBrowserName", "Server one")
        .u64("ATTRIBUTE-uid", 0x200)
        .entry("Zone/SRV01/Ctx", "CLASS-ContextNode", 3, kto::testing::keyOfKind(20))
        .u64("ATTRIBUTE-contextNodeID", 0x77)
        .write();
}

void truncateTo(const fs::path& store, std::uintmax_t size) {
    fs::resize_file(store, size);
}

// XOR with a nonzero mask changes each byte for certain (0x41 becomes 0x1B), where writing a fixed
// value could hit a byte that already held it. The range must lie inside the file: past its end
// get() fails, and the stream then ignores the writes that follow.
void flipBytes(const fs::path& store, std::uintmax_t from, std::uintmax_t count) {
    std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uintmax_t i = 0; i < count; ++i) {
        file.seekg(static_cast<std::streamoff>(from + i));
        const int byte = file.get();
        // A file stream has one position for reading and writing. get() has moved it one byte on,
        // and a switch from reading to writing needs a seek in between, so the position is set
        // again before the put.
        file.seekp(static_cast<std::streamoff>(from + i));
        file.put(static_cast<char>(byte ^ 0x5A));
    }
}

// Rewrites the stored CREATE text directly, so the rows stay as they are and SQLite does not check
// the new text as it would a statement. Both strings are pasted into SQL literals, so a quote
// inside them has to be doubled. If the old text does not occur, nothing is changed and the store
// stays intact.
void editSchema(const fs::path& store, const std::string& from, const std::string& to,
                const char* object = "entries") {
    runSql(store, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, '" +
                      from + "', '" + to + "') WHERE name = '" + object + "'");
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// What the directory pane says of a store it reads but had to leave damaged rows out of.
constexpr std::string_view kDamagedRowsSkipped = "damaged rows skipped";

// One way to spoil a store and what is expected of it. A status of -1 accepts either outcome, and
// then the message is not looked at either; the checks for a crash, a hang and touched files still
// apply.
struct Kind {
    const char* name;
    // Gets the path of a finished base store. It may edit it, put files beside it or replace it by
    // something that is not a file.
    std::function<void(const fs::path& store)> make;
    // The directory pane's exit status and a word of its message; empty: any message.
    int status;
    // Also tells two sorts of refusal apart: the text of kDamagedRowsSkipped marks a store that is
    // read in part, for which the info command may still succeed.
    const char* says;
};

// Names must stay distinct once everything but letters and digits becomes an underscore, since
// they turn into test names. The -wal and -journal files carry the names SQLite gives its own side
// files. In the cut-off cycle, giving entry 1 the parent 3 closes the loop 1, 3, 2, 1, so none of
// the three hangs from the root any more; the walk has to end normally with status 0.
const Kind kKinds[] = {
    {"intact", [](const fs::path&) {}, 0, ""},
    {"truncated to half", [](const fs::path& s) { truncateTo(s, fs::file_size(s) / 2); }, 1,
     "truncated"},
    {"truncated to the header", [](const fs::path& s) { truncateTo(s, 100); }, 1, ""},
    {"flipped bytes in the schema page", [](const fs::path& s) { flipBytes(s, 300, 40); }, -1, ""},
    {"flipped bytes in a data page", [](const fs::path& s) { flipBytes(s, 4096 * 2 + 100, 200); },
     -1, ""},
    {"entries replaced by a view",
     [](const fs::path& s) {
         // The view yields the same rows under the expected name, so an ordinary SELECT would
         // succeed. The refusal has to come from what kind of object it is, not from missing data.
         runSql(s, "ALTER TABLE entries RENAME TO e2; CREATE VIEW entries AS SELECT * FROM e2");
     },
     1, "not a store"},
    {"entries replaced by a virtual table",
     [](const fs::path& s) {
         // The virtual table has columns of the given names but is empty, and reading it runs the
         // module's code instead of a plain table scan.
         runSql(s, "DROP TABLE entries; CREATE VIRTUAL TABLE entries USING "
                   "fts5(id, parent, name, class, tag, key)");
     },
     1, "not a store"},
    {"attributes replaced by a view",
     [](const fs::path& s) {
         runSql(s,
                "ALTER TABLE attributes RENAME TO a2; CREATE VIEW attributes AS SELECT * FROM a2");
     },
     1, "not a store"},
    {"a trigger",
     [](const fs::path& s) {
         // The trigger would fire on an INSERT into meta, which a reader has no cause to make. The
         // store is to be refused for merely containing it.
         runSql(s, "CREATE TRIGGER t AFTER INSERT ON meta BEGIN DELETE FROM entries; END");
     },
     1, "not a store"},
    {"an extra index", [](const fs::path& s) { runSql(s, "CREATE INDEX extra ON entries(name)"); },
     1, "not a store"},
    {"a generated column that costs gigabytes",
     [](const fs::path& s) {
         // In SQLite's printf the precision of %c is a repeat count, so each row read through this
         // column builds 900 million characters, about 2.7 GB over the three entries. VIRTUAL
         // means it is computed on reading, which keeps the file small. The column goes in front
         // of UNIQUE because column definitions have to precede table constraints.
         editSchema(s, "UNIQUE(parent, name)",
                    "g TEXT GENERATED ALWAYS AS (printf(''%.*c'', 900000000, ''x'')) VIRTUAL, "
                    "UNIQUE(parent, name)");
     },
     1, "not a store"},
    {"ids made NULL by the schema text",
     [](const fs::path& s) { editSchema(s, "INTEGER PRIMARY KEY", "INTEGER9PRIMARY KEY"); }, 1,
     "not a store"},
    {"an entry with id 0 below the root",
     [](const fs::path& s) { runSql(s, "INSERT INTO entries VALUES(0, 0, 'Zero', 'C', 0, 0)"); }, 1,
     "not a store"},
    {"a negative id",
     [](const fs::path& s) { runSql(s, "INSERT INTO entries VALUES(-5, 1, 'Minus', 'C', 0, 0)"); },
     1, "not a store"},
    // Found by the store fuzzer: the (parent, name) index names an entry's parent as its child.
    {"a damaged index that leads back to an ancestor",
     [](const fs::path& s) {
         // The base store is already at this path, and without overwrite_existing copy_file would
         // throw.
         fs::copy_file(fs::path(TEST_DATA_DIR) / "damaged-index.db", s,
                       fs::copy_options::overwrite_existing);
     },
     // What the damaged index hides is missing, and the pane says it is incomplete.
     1, "incomplete"},
    {"a cycle cut off from the root",
     [](const fs::path& s) { runSql(s, "UPDATE entries SET parent = 3 WHERE id = 1"); }, 0, ""},
    {"an entry its own parent",
     [](const fs::path& s) { runSql(s, "UPDATE entries SET parent = 2 WHERE id = 2"); }, 0, ""},
    {"wrong types in every column",
     [](const fs::path& s) {
         // In entries only row 2 is spoilt, so its parent stays readable, while the other two
         // updates have no WHERE and reach each row of their tables. The pane is expected to read
         // what it can and say that it left rows out.
         runSql(s, "UPDATE entries SET parent = 'p', name = 5, class = x'00ff', tag = 'x', "
                   "key = 1.5 WHERE id = 2;"
                   "UPDATE attributes SET name = x'41', type = 'text', flag = -1;"
                   "UPDATE attribute_values SET bytes = 'text', seq = 'x'");
     },
     1, kDamagedRowsSkipped.data()},
    {"another schema version", [](const fs::path& s) { runSql(s, "UPDATE meta SET value = '2'"); },
     1, "schema version"},
    {"a write-ahead log beside it",
     [](const fs::path& s) { writeFile(s.string() + "-wal", std::string(4096, 'w')); }, 1,
     "not a store"},
    {"a journal beside it",
     [](const fs::path& s) { writeFile(s.string() + "-journal", std::string(512, 'j')); }, 1,
     "locked"},
    {"in write-ahead-log mode", [](const fs::path& s) { runSql(s, "PRAGMA journal_mode = WAL"); },
     1, "not a store"},
    {"a directory",
     [](const fs::path& s) {
         // The path has to be free first: create_directory does not replace an existing file.
         fs::remove(s);
         fs::create_directory(s);
     },
     1, "not a regular file"},
    {"a FIFO",
     [](const fs::path& s) {
         // A plain blocking open of a FIFO for reading waits for a writer, and there is none here.
         // A reader that opened it that way before looking at its type would run into the time
         // limit.
         fs::remove(s);
         ::mkfifo(s.c_str(), 0600);
     },
     1, "not a regular file"},
    {"not SQLite",
     [](const fs::path& s) { writeFile(s, "SQLite format 2\n" + std::string(200, 'x')); }, 1,
     "not an sqlite file"},
    {"empty", [](const fs::path& s) { writeFile(s, ""); }, 1, "not a store"},
};

class HostileStore : public ::testing::TestWithParam<Kind> {};

// Builds the base store, spoils it, records the folder, then runs each pane and both tool commands
// on it. The general checks hold for each kind, and the kind's own status and message are added
// where they apply.
TEST_P(HostileStore, EveryPaneAndTheToolEndQuietlyAndTouchNothing) {
    const Kind& kind = GetParam();
    TempDir dir;
    const fs::path folder = dir / "store";
    fs::create_directory(folder);
    const fs::path store = folder / "s.db";
    // The store gets a folder of its own, so whatever else appears there was put there by the kind
    // or by a program under test.
    writeBase(store);
    kind.make(store);
    // Taken after the damage, so that side files the kind itself wrote belong to the expected
    // state. A journal made by a reader, or a changed modification time, then shows as a
    // difference.
    const auto before = snapshot(folder);
    // Single quotes keep the shell from splitting the path; they hold as long as the path contains
    // no single quote itself.
    const std::string file = "'" + store.string() + "'";
    for (const char* pane : kPanes) {
        const auto started = std::chrono::steady_clock::now();
        // The same file is given as store and as cache, so a pane meets the hostile file whichever
        // of the two it reads. The depth is far beyond the base store's three levels, so a walk
        // that followed a cycle would not be stopped early by the limit.
        const ProcessResult dump =
            run(TARNEL_DUMP_EXE, std::string("--pane ") + pane + " --depth 1048576 --store " +
                                     file + " --cache " + file);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kSecondsPerRun));
        // Success and an orderly refusal are the only accepted ends. A timeout's 124 fails here.
        EXPECT_TRUE(dump.status == 0 || dump.status == 1) << pane << ": " << dump.status << "\n"
                                                          << dump.out;
        // An empty expected message passes by itself, because find("") returns 0 and not npos.
        if (kind.status >= 0 && std::string(pane) == "directory") {
            EXPECT_EQ(dump.status, kind.status) << dump.out;
            EXPECT_NE(dump.out.find(kind.says), std::string::npos) << dump.out;
        }
    }
    for (const char* command : {"check", "info"}) {
        const ProcessResult tool = run(KTOSTORE_EXE, std::string(command) + " " + file);
        // Holds for each kind, including those with status -1, for which nothing stricter is asked
        // of the tool.
        EXPECT_TRUE(tool.status == 0 || tool.status == 1) << command << ": " << tool.out;
        // A store the reader reads, leaving damaged rows out, is one the check finds fault with;
        // one it refuses, every command refuses.
        if (kind.status == 1 &&
            (kind.says != kDamagedRowsSkipped || std::string_view(command) == "check")) {
            // For a kind such as the trigger this is reached with both commands. For wrong types
            // in every column it is reached with check alone, and info may end either way.
            EXPECT_EQ(tool.status, 1) << command << " said yes to what the reader refuses\n"
                                      << tool.out;
        }
    }
    // Compared once at the end, so it covers all the pane and tool runs together and does not say
    // which of them touched the folder.
    EXPECT_EQ(snapshot(folder), before);
}

// GoogleTest accepts only ASCII letters, digits and underscores in these names and wants them
// unique, so "a FIFO" becomes a_FIFO.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileStore, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                             std::string name;
                             for (const char c : std::string(kind.param.name)) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char other than EOF.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace

namespace {

// Extra options go in unquoted, so the shell splits them and one string can hold several, such as
// "--depth 3 --format json".
ProcessResult dump(const fs::path& store, const std::string& pane, const std::string& more = "") {
    const std::string file = "'" + store.string() + "'";
    return run(TARNEL_DUMP_EXE,
               "--pane " + pane + " --store " + file + " --cache " + file + " " + more);
}

// Counts line ends, so a last line without one would not be counted.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(HostileShapes, AChainDeeperThanAnyStackIsExpandedPrintedAndWalkedToItsEnd) {
    TempDir dir;
    const fs::path store = dir / "deep.db";
    // A quarter of the depth on a quarter of the stack proves as much, in a sixteenth of the
    // time: the store's lookup of a DN costs its depth, so the whole chain costs its square.
    constexpr int kDepth = 1250;
    {
        // The writer lives in a block of its own, so it is committed and destroyed before another
        // process opens the file.
        kto::StoreWriter writer(store, false);
        std::int64_t parent = kto::StoreWriter::kRoot;
        for (int level = 0; level < kDepth; ++level) {
            // The id returned becomes the next entry's parent, which makes one chain. All entries
            // can be called "n" because a name has to be unique only under its parent.
            parent =
                writer.addEntry(parent, "n", "CLASS-ContextNode", 0, kto::testing::keyOfKind(20));
            // Numbers the contexts 1 to 1250, so no two entries share an id and the contextids
            // pane can be held to one line for each.
            writer.addAttribute(parent, "ATTRIBUTE-contextNodeID", 5, 0,
                                {kto::littleEndian(static_cast<std::uint64_t>(level) + 1, 8)});
        }
        writer.commit();
    }
    // On a stack of 64 KiB, which the chain would overflow many times over in a recursive walk.
    const auto onSmallStack = [&](const std::string& arguments) {
        // ulimit takes KiB and is inherited by what this shell starts, so the small stack applies
        // to the dump and leaves the test process alone.
        return kto::testing::runProcess("ulimit -s 64; timeout " + std::to_string(kSecondsPerRun) +
                                        " " + TARNEL_DUMP_EXE + " --store '" + store.string() +
                                        "' " + arguments + " 2>&1");
    };
    const ProcessResult tree = onSmallStack("--pane directory --depth 1048576");
    EXPECT_EQ(tree.status, 0) << tree.out.substr(0, 400);
    // 3 × 1250 = 3750 lines. An exact count also catches a walk that stops early without an error.
    EXPECT_EQ(lines(tree.out), 3u * kDepth); // each entry, its one attribute and its value
    // JSON's and CSV's rows grow with the depth (indentation, DNs): 600 levels of them.
    constexpr int kWrittenDepth = 600;
    // Only a lower bound is asked of these formats: more than 3 × 600 = 1800 lines, so the test
    // does not depend on what each adds around its rows.
    for (const char* format : {"json", "csv"}) {
        const ProcessResult written = onSmallStack(
            "--pane directory --depth " + std::to_string(kWrittenDepth) + " --format " + format);
        EXPECT_EQ(written.status, 0) << format << written.out.substr(0, 400);
        EXPECT_GT(lines(written.out), 3u * kWrittenDepth) << format;
    }
    const ProcessResult contexts = onSmallStack("--pane contextids");
    EXPECT_EQ(contexts.status, 0);
    EXPECT_EQ(lines(contexts.out), static_cast<std::size_t>(kDepth));
}

TEST(HostileShapes, AnEntryOfManyAttributesAndALevelOfManyEntriesFill) {
    TempDir dir;
    const fs::path store = dir / "wide.db";
    constexpr int kAttributes = 100000;
    constexpr int kChildren = 50000;
    {
        kto::StoreWriter writer(store, false);
        // Two separate shapes in one store: this entry is wide in attributes, the one below it in
        // children, each with distinct names from a counter.
        const std::int64_t many = writer.addEntry(kto::StoreWriter::kRoot, "Many", "C", 0, 0);
        for (int i = 0; i < kAttributes; ++i) {
            writer.addAttribute(many, "a" + std::to_string(i), 7, 0, {kto::utf16Value("v")});
        }
        const std::int64_t wide = writer.addEntry(kto::StoreWriter::kRoot, "Wide", "C", 0, 0);
        for (int i = 0; i < kChildren; ++i) {
            writer.addEntry(wide, "c" + std::to_string(i), "C", 0, 0);
        }
        writer.commit();
    }
    // Two levels reach both wide entries and the children of the second, which are then listed
    // without being expanded.
    const ProcessResult tree = dump(store, "directory", "--depth 2");
    EXPECT_EQ(tree.status, 0);
    // the two, each attribute with its value, each child with its placeholder
    EXPECT_EQ(lines(tree.out), 2u + 2u * kAttributes + 2u * kChildren);
}

TEST(HostileFiles, ADeviceIsNoStoreAndALockedStoreSaysSo) {
    // This device never reaches an end of file, so a program that tried to read it whole would not
    // finish. It has to be turned away by its type.
    const ProcessResult device = dump("/dev/zero", "directory");
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.out.find("not a regular file"), std::string::npos) << device.out;

    TempDir dir;
    const fs::path store = dir / "s.db";
    writeBase(store);
    // Before the lock: reading the file here would drop this process's lock on it.
    const auto before = snapshot(dir.path());
    kto::testing::SqlSession writer(store);
    // An exclusive transaction in this process keeps the other process from reading, and it stays
    // open until the dump has ended.
    writer.exec("BEGIN EXCLUSIVE");
    const ProcessResult locked = dump(store, "directory");
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.out.find("locked"), std::string::npos) << locked.out;
    // This snapshot does read the file and so gives up the lock, which no longer matters because
    // the dump is over.
    EXPECT_EQ(snapshot(dir.path()), before);
    writer.exec("COMMIT");
}

TEST(HostileFiles, AnUnreadableStoreIsReportedAsPermissionDenied) {
    // Permission bits do not stop root, so the store would open and the expected refusal would not
    // come.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    TempDir dir;
    const fs::path store = dir / "s.db";
    writeBase(store);
    fs::permissions(store, fs::perms::none);
    // Both programs run while the list is built, before the first check in the loop body.
    for (const ProcessResult& result :
         {dump(store, "directory"), run(KTOSTORE_EXE, "check '" + store.string() + "'")}) {
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("permission denied"), std::string::npos) << result.out;
    }
    fs::permissions(store, fs::perms::owner_all);
}

} // namespace

namespace {

// Starts `ktostore generate` of a store big enough to be caught writing, with the catchable
// signals at their defaults, and waits until its temporary file is there.
pid_t startGenerating(const fs::path& target) {
    // If the child cannot become the tool it leaves through _exit, so it neither runs the test
    // program's exit handlers nor writes out its copied stdio buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        // An ignored signal stays ignored across exec. In a test run started with SIGHUP ignored,
        // for instance, the tool would otherwise inherit that and survive the kill.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, SIG_DFL);
        }
        // Quiet if they can be; the child runs the tool either way.
        if (::freopen("/dev/null", "w", stdout) == nullptr ||
            ::freopen("/dev/null", "w", stderr) == nullptr) {
            ::_exit(126);
        }
        ::execl(KTOSTORE_EXE, KTOSTORE_EXE, "generate", "--entries", "5000000", target.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const fs::directory_entry& item : fs::directory_iterator(target.parent_path())) {
            // SQLite creates the journal when it starts changing the database, so its presence
            // means the writer has work half done.
            if (item.path().filename().string().find("-journal") != std::string::npos) {
                return child;
            }
        }
        ::usleep(10000);
    }
    // Also reached when 20 seconds pass without a journal. The callers therefore assert that the
    // folder is not empty before they rely on the child being caught in the act.
    return child;
}

TEST(WriterSignals, ACatchableSignalRemovesTheHalfWrittenFileAndItsJournal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const pid_t child = startGenerating(dir / "big.db");
        // Without this, a child that had not yet made a file would pass the later check for an
        // empty folder for nothing.
        ASSERT_FALSE(fs::is_empty(dir.path()));
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The tool has to die of the signal itself. Cleaning up and then exiting with a status of
        // its own would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // The target must be missing too, so a generate that finished before the signal came also
        // fails.
        EXPECT_TRUE(fs::is_empty(dir.path())) << signal;
    }
}

TEST(WriterSignals, TheNextRunRemovesWhatAKilledWriterLeftAndNothingElse) {
    TempDir dir;
    // SIGKILL cannot be caught, so the writer gets no chance to clean up. The wait after it
    // matters as well: an unreaped child keeps its process id, and the leftover would still seem
    // to belong to a living process.
    const pid_t child = startGenerating(dir / "big.db");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_FALSE(fs::is_empty(dir.path()));
    // Look-alikes of other owners: a running process's file and names of another form.
    const std::string alive = ".big.db." + std::to_string(::getpid()) + "-AbCdEfGh";
    // The first name carries this test's own process id, which is running. The next has x where
    // the id belongs, the third has no id at all, and the last is unrelated to the target.
    for (const std::string& name : {alive, std::string(".big.db.x-AbCdEfGh"),
                                    std::string(".big.db.AbCdEfGh"), std::string("other.db")}) {
        writeFile(dir / name, "keep");
    }
    ASSERT_EQ(run(KTOSTORE_EXE, "generate --entries 10 '" + (dir / "big.db").string() + "'").status,
              0);
    std::set<std::string> names;
    for (const fs::directory_entry& item : fs::directory_iterator(dir.path())) {
        names.insert(item.path().filename().string());
    }
    // Comparing the whole set shows both that the killed writer's file and journal are gone and
    // that the four look-alikes are still there.
    EXPECT_EQ(names, (std::set<std::string>{"big.db", alive, ".big.db.x-AbCdEfGh",
                                            ".big.db.AbCdEfGh", "other.db"}));
}

TEST(ControlCharacters, TextShowsThemEscapedJsonKeepsThemExact) {
    TempDir dir;
    const fs::path store = dir / "s.db";
    StoreBuilder(store).entry("A\n\r\x1b[31mB\x7f", "C\x07").text("T\x01", "v\x1b").write();
    const ProcessResult text = dump(store, "directory", "--depth 3");
    EXPECT_EQ(text.status, 0);
    // In text each control character becomes \x and two upper-case hex digits, and an entry is
    // shown as its name followed by its class in brackets.
    EXPECT_NE(text.out.find("A\\x0A\\x0D\\x1B[31mB\\x7F[C\\x07]"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("T\\x01"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("v\\x1B"), std::string::npos) << text.out;
    // One line each for the entry, its attribute and its value. The line feed inside the name
    // would add a fourth if it were printed raw.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 3);
    // The line feed is left out of this list because it rightly ends each line; the count above
    // covers it.
    EXPECT_EQ(text.out.find_first_of(std::string("\r\x1b\x7f\x07\x01", 5)), std::string::npos);

    const ProcessResult json = dump(store, "directory", "--depth 3 --format json");
    // The name field must decode to the exact characters, so they appear as JSON escapes. In the
    // label, checked next, a control character becomes U+2400 plus its code (0x1B gives U+241B),
    // except that 0x7F has its own symbol at U+2421.
    EXPECT_NE(json.out.find(R"("name": "A\n\r\u001b[31mB)"), std::string::npos) << json.out;
    // The label is what the window shows: a symbol for each control character.
    EXPECT_NE(json.out.find("A\u240A\u240D\u241B[31mB\u2421[C\u2407]"), std::string::npos)
        << json.out;
}

} // namespace

namespace {

// Faults are injected with libfiu's preloaded POSIX wrappers, which cannot share a process with
// the address or thread sanitizer's runtime.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanInjectFaults = false;
#else
constexpr bool kCanInjectFaults = true;
#endif

// command -v is built into the shell and ends with 0 only if the program is found. It is not asked
// at all when the build rules injection out.
bool haveFiu() {
    return kCanInjectFaults && kto::testing::runProcess("command -v fiu-run").status == 0;
}

// fiu-run -x preloads the POSIX wrappers, and each call matching the name then fails with a chance
// of one in five. The timeout that run() puts in front stays outside fiu-run, so no faults are
// injected into it.
ProcessResult withFaults(const std::string& faults, const std::string& program,
                         const std::string& arguments) {
    return run("fiu-run -x -c 'enable_random name=" + faults + ",probability=0.2' " + program,
               arguments);
}

TEST(Faults, ReadAndWriteErrorsNeverCrashAndLeaveNothingBehind) {
    if (!haveFiu()) {
        GTEST_SKIP() << "needs fiu-run and a build without the address or thread sanitizer";
    }
    TempDir dir;
    const fs::path folder = dir / "store";
    fs::create_directory(folder);
    const fs::path store = folder / "s.db";
    writeBase(store);
    const std::string file = "'" + store.string() + "'";
    const auto before = snapshot(folder);
    // Which calls fail is random, so one run proves little: a program making three such calls gets
    // through untouched about half the time (0.8 cubed is 0.51).
    for (int round = 0; round < 10; ++round) {
        for (const char* pane : kPanes) {
            const ProcessResult result = withFaults(
                "posix/io/rw/*", TARNEL_DUMP_EXE,
                std::string("--pane ") + pane + " --depth 9 --store " + file + " --cache " + file);
            EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << result.out;
        }
        for (const char* command : {"check", "info"}) {
            const ProcessResult result =
                withFaults("posix/io/rw/*", KTOSTORE_EXE, std::string(command) + " " + file);
            EXPECT_TRUE(result.status == 0 || result.status == 1) << result.out;
        }
    }
    EXPECT_EQ(snapshot(folder), before);

    // A writer meeting write errors fails and takes its temporary file and journal with it.
    const fs::path written = dir / "written";
    fs::create_directory(written);
    for (int round = 0; round < 10; ++round) {
        // A round that succeeds leaves g.db behind, hence --force for the next one.
        const ProcessResult result =
            withFaults("posix/io/rw/write", KTOSTORE_EXE,
                       "generate --force --entries 2000 '" + (written / "g.db").string() + "'");
        EXPECT_TRUE(result.status == 0 || result.status == 1) << result.out;
        for (const fs::directory_entry& item : fs::directory_iterator(written)) {
            // An empty folder is accepted as well, since the rounds so far may all have failed.
            EXPECT_EQ(item.path().filename(), "g.db") << result.out;
        }
    }
}

// Whatever write, flush or move fails, the output is the old one or the whole new one, and no
// temporary file stays beside it.
TEST(Faults, AnExportMeetingWriteErrorsLeavesTheOldOutputOrAllOfTheNew) {
    if (!haveFiu()) {
        GTEST_SKIP() << "needs fiu-run and a build without the address sanitizer";
    }
    TempDir dir;
    const fs::path store = dir / "s.db";
    ASSERT_EQ(run(KTOSTORE_EXE, "generate --entries 2000 '" + store.string() + "'").status, 0);
    // Not called through run(), which would mix stderr into the text. This output is the reference
    // that each successful export must match byte for byte.
    const ProcessResult whole = kto::testing::runProcess(std::string(KTOSTORE_EXE) + " export '" +
                                                         store.string() + "' 2>/dev/null");
    ASSERT_EQ(whole.status, 0);
    const fs::path out = dir / "out.jsonl";
    int failed = 0;
    for (int round = 0; round < 10; ++round) {
        // Written afresh each round, so old content after a failure can be told from an export
        // left by an earlier success.
        std::ofstream(out) << "the old output\n";
        const ProcessResult result =
            run("fiu-run -x -c 'enable_random name=posix/io/rw/write,probability=0.2' -c "
                "'enable_random name=posix/io/sync/*,probability=0.2' -c 'enable_random "
                "name=posix/io/dir/rename,probability=0.2' " +
                    std::string(KTOSTORE_EXE),
                "export '" + store.string() + "' '" + out.string() + "'");
        ASSERT_TRUE(result.status == 0 || result.status == 1) << result.status << result.out;
        // The status is known to be 0 or 1 here, so the sum is the number of failed rounds.
        failed += result.status;
        std::ifstream written(out, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(written), {});
        // Compared inside EXPECT_TRUE so that a mismatch reports the size and not the whole
        // export.
        EXPECT_TRUE(bytes == (result.status == 0 ? whole.out : "the old output\n"))
            << result.status << " " << bytes.size() << " bytes";
        std::set<std::string> names;
        for (const fs::directory_entry& item : fs::directory_iterator(dir.path())) {
            names.insert(item.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"s.db", "out.jsonl"})) << result.out;
    }
    // Guards against faults that never take effect, in which case all rounds would succeed and the
    // old output would never be put to the test.
    EXPECT_GT(failed, 0);
}

TEST(Faults, AStoreReplacedDuringAWalkIsReadWholeAsItWas) {
    TempDir dir;
    const fs::path store = dir / "s.db";
    const fs::path original = dir / "original.db";
    const fs::path next = dir / "next.db";
    // Generated once; each round's store, which the round replaces, is a copy.
    for (const auto& [path, entries] : {std::pair{original, "20000"}, std::pair{next, "3000"}}) {
        ASSERT_EQ(run(KTOSTORE_EXE, std::string("generate --seed 7 --entries ") + entries + " '" +
                                        path.string() + "'")
                      .status,
                  0);
    }
    fs::copy_file(original, store);
    const std::string old = dump(store, "uids").out;
    const std::string replacement = dump(next, "uids").out;
    // If both stores listed the same uids, the comparison below could not tell an old reading from
    // a new one.
    ASSERT_NE(old, replacement);
    for (const int delayMs : {5, 50, 200}) {
        const fs::path copy = dir / "copy.db";
        // The mv in each round uses its source up, so it gets a fresh copy and next.db stays for
        // the following round.
        fs::copy_file(next, copy, fs::copy_options::overwrite_existing);
        // The mv stays within one folder and so is a rename: the name changes over at once, while
        // a program that already has the old file open keeps reading that one. The closing wait
        // holds the shell until the mv is done, so it cannot land on the store restored for the
        // next round.
        const std::string command = "(sleep " + std::to_string(delayMs / 1000.0) + "; mv '" +
                                    copy.string() + "' '" + store.string() + "') & " +
                                    TARNEL_DUMP_EXE + " --pane uids --store '" + store.string() +
                                    "' 2>&1; wait";
        const ProcessResult result = kto::testing::runProcess(command);
        EXPECT_EQ(result.status, 0);
        // Either store in full is right, depending on whether the dump opened the file before or
        // after the move. A mixture of the two is not.
        EXPECT_TRUE(result.out == old || result.out == replacement) << delayMs;
        fs::copy_file(original, store, fs::copy_options::overwrite_existing);
    }
}

} // namespace
