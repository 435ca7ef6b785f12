// Files written whole or not at all, on real files in a scratch folder.
#include "AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::FileWriteError;

// Gives each test an empty folder of its own and removes it afterwards, so that names() can be
// compared with an exact list.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "atomic-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a string it may
        // change.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void put(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    // The folder's names, to see that no temporary file stays.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const fs::directory_entry& item : fs::directory_iterator(dir)) {
            out.push_back(item.path().filename().string());
        }
        // A directory is listed in no fixed order; sorting makes the lists comparable.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
};

// Writing through a link has to replace the file it points to and leave the link a link. If the
// link itself were replaced, out.txt would keep its old text.
TEST_F(AtomicFileTest, ReplacesTheFileWholeKeepingItsModeAndALinkToIt) {
    const fs::path out = dir / "out.txt";
    put(out, "old");
    ::chmod(out.c_str(), 0640);
    fs::create_symlink("out.txt", dir / "link.txt");
    platform::writeFileAtomically(dir / "link.txt", [](std::ostream& stream) {
        stream << std::string(200000, 'x'); // past the buffer
    });
    EXPECT_EQ(read(out), std::string(200000, 'x'));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so the match
    // shows that the mode was carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    platform::writeFileAtomically(dir / "new.txt", [](std::ostream& stream) { stream << "new"; });
    EXPECT_EQ(read(dir / "new.txt"), "new");
    // The exact list also proves that neither write left a temporary file behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"link.txt", "new.txt", "out.txt"}));
}

// Covers both ways a write can be given up: the writer throws partway, or an AtomicFile is
// destroyed without a commit. The old text has to stay in both.
TEST_F(AtomicFileTest, AWriteThatStopsLeavesTheOldFileAndNoTemporary) {
    const fs::path out = dir / "out.txt";
    put(out, "old");
    EXPECT_THROW(platform::writeFileAtomically(out,
                                               [](std::ostream& stream) {
                                                   // Enough text that some of it may already be in a
                                                   // file when the exception comes.
                                                   stream << std::string(100000, 'x');
                                                   throw std::runtime_error("stopped");
                                               }),
                 std::runtime_error);
    {
        platform::AtomicFile abandoned(out);
        abandoned.stream() << "never committed";
    }
    EXPECT_EQ(read(out), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

// An output that is also an input would destroy what is being read, under whatever name it is
// given. The names SQLite keeps beside a database, ending in -journal, -wal and -shm, are refused
// as well.
TEST_F(AtomicFileTest, RefusesTheFilesBeingReadAndTheirJournals) {
    const fs::path store = dir / "s.db";
    put(store, "store");
    put(dir / "s.db-wal", "wal");
    fs::create_hard_link(store, dir / "hard.db");
    fs::create_symlink("s.db", dir / "soft.db");
    fs::create_directory(dir / "sub");
    struct Case {
        fs::path target;
        std::vector<fs::path> inputs;
    };
    // The first four targets are the store by its own name, by a roundabout path, by a hard link
    // and by a symbolic link. The fifth has the link as the input instead. Then come the side
    // files, one of them for an input given through the link. In the last case other.db does not
    // exist, which must not stop the check of the input after it.
    const Case cases[] = {
        {store, {store}},
        {dir / "sub" / ".." / "s.db", {store}},
        {dir / "hard.db", {store}},
        {dir / "soft.db", {store}},
        {store, {dir / "soft.db"}},
        {dir / "s.db-journal", {store}}, // not there yet, and SQLite would take it for one
        {dir / "s.db-wal", {store}},
        {dir / "s.db-shm", {dir / "soft.db"}},
        {store, {dir / "other.db", store}},
    };
    // Taken before the loop and compared after each case, so a refused write that creates even a
    // side file or a temporary one is noticed.
    const std::vector<std::string> before = names();
    for (const Case& c : cases) {
        try {
            platform::writeFileAtomically(
                c.target, [](std::ostream& stream) { stream << "x"; }, c.inputs);
            ADD_FAILURE() << "written: " << c.target;
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.reason(), FileWriteError::Reason::Refused) << c.target;
            // The message has to hold the target as the caller wrote it, so sub/../s.db is
            // expected with the detour still in it.
            EXPECT_NE(std::string(error.what()).find(c.target.string()), std::string::npos)
                << error.what();
        }
        // The refusal has to come before anything is changed, so both files keep their text.
        EXPECT_EQ(read(store), "store");
        EXPECT_EQ(read(dir / "s.db-wal"), "wal");
        EXPECT_EQ(names(), before) << c.target;
    }
    // Beside the store is fine.
    platform::writeFileAtomically(dir / "s.jsonl", [](std::ostream& stream) { stream << "x"; },
                                  {store});
}

TEST_F(AtomicFileTest, AFailedWriteSaysWhyAndAFileNotRegularIsWrittenAsItIs) {
    try {
        // /dev/full takes the open and fails every write with ENOSPC, which stands in for a full
        // disk.
        platform::writeFileAtomically(
            "/dev/full", [](std::ostream& stream) { stream << std::string(100000, 'x'); });
        ADD_FAILURE() << "written";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.reason(), FileWriteError::Reason::Failed);
        EXPECT_STREQ(error.what(), "cannot write /dev/full: No space left on device");
    }
    // A device has to be written in place: a file renamed over /dev/null would take its place. The
    // test passes if nothing is thrown.
    platform::writeFileAtomically("/dev/null", [](std::ostream& stream) { stream << "x"; });
    try {
        // The folder is not there, so the write fails even though the writer puts out nothing.
        platform::writeFileAtomically(dir / "missing" / "out.txt", [](std::ostream&) {});
        ADD_FAILURE() << "written";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.reason(), FileWriteError::Reason::Failed);
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
            << error.what();
    }
}

// A child that is killed while it writes; the parent looks at what is left.
TEST_F(AtomicFileTest, AFatalSignalRemovesTheTemporaryFile) {
    const fs::path out = dir / "out.txt";
    // Each signal gets a child of its own, since the child is meant to die of it.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        put(out, "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not leave this block, or it would go on with the parent's tests. _exit
        // runs no destructors, so if the signal did not kill it, the temporary file would stay and
        // the status would show a normal exit.
        if (child == 0) {
            platform::AtomicFile file(out);
            file.stream() << std::string(100000, 'x');
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Removing the file is not enough: the program still has to die of the same signal, so
        // that its parent sees why it ended. A handler that called exit would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(read(out), "old");
        EXPECT_EQ(names(), std::vector<std::string>{"out.txt"}) << signal;
    }
}

} // namespace
