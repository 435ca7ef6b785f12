// The platform layer through its own interface, so that the same cases run here and, built for
// Windows, under Wine.
#include "AtomicFile.h"
#include "FileAccess.h"
#include "FileIdentity.h"
#include "Pages.h"
#include "Utf8Path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A folder of its own below the system's temporary folder, named with letters outside ASCII as a
// user's folders are (C:\Users\Zoë\Stores), and removed after.
class PlatformLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937_64 random(static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
        // The random number sits in the outer folder's name, so runs seldom meet in one folder.
        // TearDown has to remove parent_path(), as removing folder_ alone would leave that outer
        // level behind.
        folder_ =
            fs::temp_directory_path() /
            platform::pathFromUtf8("platform-Zo\xC3\xAB-" + std::to_string(random() % 1000000)) /
            platform::pathFromUtf8("St\xC3\xB6res \xE2\x82\xAC");
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(folder_.parent_path(), ignored);
    }
    fs::path file(const std::string& utf8Name) const {
        return folder_ / platform::pathFromUtf8(utf8Name);
    }
    // Test files are made through the atomic write itself, so a fault in it shows in the other
    // cases that write as well.
    static void write(const fs::path& target, const std::string& text) {
        platform::writeFileAtomically(target, [&](std::ostream& out) { out << text; });
    }
    static std::string read(const fs::path& source) {
        std::string text;
        // A failed expectation here marks the test as failed but does not stop it; the caller then
        // compares whatever text holds. The limit is 1 << 20, or 1,048,576 bytes.
        EXPECT_EQ(platform::readSmallFile(source, 1 << 20, text), platform::SmallFileRead::Read);
        return text;
    }

    fs::path folder_;
};

TEST_F(PlatformLayerTest, Utf8NamesReachTheFilesTheyName) {
    const std::string name = "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x81.kto";
    const fs::path target = file(name);
    // The conversion is checked both ways: name to path to name here, and path to name to path on
    // the next line.
    EXPECT_EQ(platform::utf8FromPath(target.filename()), name);
    EXPECT_EQ(platform::pathFromUtf8(platform::utf8FromPath(target)), target);
    write(target, "store");
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(read(platform::pathFromUtf8(platform::utf8FromPath(target))), "store");
}

TEST_F(PlatformLayerTest, AnAtomicWriteReplacesAnExistingFileAndLeavesNothingBeside) {
    const fs::path target = file("datasources.ini");
    // The first text is the longer one, so a write in place that did not shorten the file would
    // leave its tail behind "second".
    write(target, "first, and longer than the second");
    write(target, "second");
    EXPECT_EQ(read(target), "second");
    // The distance between the iterators is the number of entries in the folder; 1 means that the
    // target is there with no temporary file next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    // A write that fails part way leaves the old file whole.
    EXPECT_THROW(platform::writeFileAtomically(target,
                                               [](std::ostream& out) {
                                                   // Some output goes out before the throw, so the
                                                   // failure comes with the write already begun. The
                                                   // callback's own exception has to reach the caller.
                                                   out << "half";
                                                   throw std::runtime_error("stopped");
                                               }),
                 std::runtime_error);
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(PlatformLayerTest, OneFileHasOneIdentityUnderEveryName) {
    const fs::path first = file("store.kto");
    const fs::path other = file("other.kto");
    const fs::path link = file("link.kto");
    write(first, "a");
    // Both files hold "a", so an identity drawn from content would fail the inequality below.
    write(other, "a");
    fs::create_hard_link(first, link);
    // An assertion rather than an expectation: if no identity came back at all, two absent ones
    // could compare equal and the next line would prove nothing.
    ASSERT_TRUE(platform::identityOf(first));
    EXPECT_EQ(platform::identityOf(first), platform::identityOf(link));
    EXPECT_NE(platform::identityOf(first), platform::identityOf(other));
    EXPECT_FALSE(platform::identityOf(file("missing.kto")));

    // Writing over a store being read is refused, under whichever name.
    try {
        // The target is given as link while the list of files being read names first, so comparing
        // paths would not find the clash; the shared identity does.
        platform::writeFileAtomically(link, [](std::ostream& out) { out << "b"; }, {first});
        ADD_FAILURE() << "wrote over a file being read";
    } catch (const platform::FileWriteError& error) {
        EXPECT_EQ(error.reason(), platform::FileWriteError::Reason::Refused);
    }
    EXPECT_EQ(read(first), "a");
}

TEST_F(PlatformLayerTest, FilesAreLookedAtWithoutOpeningWhatIsNoRegularFile) {
    const fs::path regular = file("regular");
    write(regular, std::string(1000, 'x'));
    struct Case {
        fs::path name;
        platform::FileKind kind;
        platform::SmallFileRead read;
    };
    // A folder exists but is not regular, and a path below a missing folder counts as missing
    // rather than as an error.
    const Case cases[] = {
        {regular, platform::FileKind::Regular, platform::SmallFileRead::Read},
        {folder_, platform::FileKind::Other, platform::SmallFileRead::NotRegular},
        {file("missing"), platform::FileKind::Missing, platform::SmallFileRead::Missing},
        {file("missing") / "below", platform::FileKind::Missing, platform::SmallFileRead::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::utf8FromPath(c.name));
        EXPECT_EQ(platform::factsOf(c.name).kind, c.kind);
        std::string text;
        EXPECT_EQ(platform::readSmallFile(c.name, 4096, text), c.read);
        EXPECT_EQ(platform::somethingAt(c.name), c.kind != platform::FileKind::Missing);
    }
    EXPECT_EQ(platform::factsOf(regular).size, 1000u);
    std::string text;
    // The limit is one byte below the file's 1000, the nearest size that must be refused.
    EXPECT_EQ(platform::readSmallFile(regular, 999, text), platform::SmallFileRead::TooLarge);
    // Starts as true so that the check below proves that readable() clears it.
    bool denied = true;
    EXPECT_TRUE(platform::readable(regular, denied));
    EXPECT_FALSE(denied);
}

TEST(PlatformPages, PagesComeZeroedAndWritable) {
    constexpr std::size_t kBytes = std::size_t{1} << 20;
    auto* pages = static_cast<unsigned char*>(platform::mapPages(kBytes));
    EXPECT_EQ(pages[0], 0);
    EXPECT_EQ(pages[kBytes - 1], 0);
    // Written before preferLargePages so that the check after it shows the contents survive the
    // call.
    pages[kBytes - 1] = 7;
    platform::preferLargePages(pages, kBytes);
    EXPECT_EQ(pages[kBytes - 1], 7);
    platform::unmapPages(pages, kBytes);
}

} // namespace
