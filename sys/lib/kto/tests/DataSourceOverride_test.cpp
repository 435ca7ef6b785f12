// Locations set for the process: ahead of the data-source file, per source, and reported back.
#include "KtoDirect.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

// Every test leaves the process as it found it: both sources back on the file.
class OverrideTest : public ::testing::Test {
protected:
    // The locations belong to the process and not to the fixture, so one left set would redirect
    // the tests that run after it. GoogleTest calls this even when an ASSERT has ended the test
    // early. A null location clears the setting of the named source.
    void TearDown() override {
        KTO_SetDataSourceLocation(nullptr, nullptr);
        KTO_SetDataSourceLocation(u"LHCDataSource", nullptr);
    }
    // The single entry's name marks the file, so a test can tell from it which store was opened.
    static void store(const std::filesystem::path& path, const std::string& top) {
        StoreBuilder(path).entry(top).write();
    }
    // The name of the one top-level entry of the source, or the failed status as text.
    static std::string topOf(const char16_t* name) {
        // Opens the source anew on each call, so the answer reflects the location in force at that
        // moment. A failed open comes back as "status N", which lets the tests compare success and
        // failure in the same way.
        KTO_PS_Directory directory;
        if (const KTO_STATUS status = directory.OpenDataSource(name, 0, 0); status != KTO_OK) {
            return "status " + std::to_string(status);
        }
        KTO_DIR_SearchHelper search(directory, 1, u"", 0, u"*", u"*");
        std::uint32_t count = 0;
        KTOString relativeName;
        KTO_DIR_Entry entry;
        if (search.Search(count) != KTO_OK || search.GetFirstEntry(relativeName, entry) != KTO_OK) {
            return "empty";
        }
        // Narrows each UTF-16 unit to a char, which is right for the ASCII names used in these
        // tests.
        return std::string(relativeName.view().begin(), relativeName.view().end());
    }
    TempDir dir;
};

TEST_F(OverrideTest, ASetLocationWinsOverTheFileForItsSourceOnlyUntilCleared) {
    store(dir / "file-main.db", "FileMain");
    store(dir / "file-cache.db", "FileCache");
    store(dir / "other.db", "Other");
    DataSources sources(dir, dir / "file-main.db", dir / "file-cache.db");

    // Only the main source is redirected here. Null, the empty name and "main" must all reach it,
    // while the cache source still follows the file.
    ASSERT_EQ(KTO_SetDataSourceLocation(nullptr, ("sqlite:" + (dir / "other.db").string()).c_str()),
              KTO_OK);
    EXPECT_EQ(topOf(nullptr), "Other");
    EXPECT_EQ(topOf(u""), "Other");
    EXPECT_EQ(topOf(u"main"), "Other"); // the file's own name for the main store
    EXPECT_EQ(topOf(u"LHCDataSource"), "FileCache");

    ASSERT_EQ(KTO_SetDataSourceLocation(nullptr, nullptr), KTO_OK);
    EXPECT_EQ(topOf(nullptr), "FileMain");
}

TEST_F(OverrideTest, WorksWithoutADataSourceFileAndTakesRelativePathsFromTheCurrentFolder) {
    store(dir / "rel.db", "Relative");
    DataSources none(dir, {});
    // The helper writes the file and the test takes it away again, so a source without a location
    // of its own has nothing to fall back on.
    std::filesystem::remove(none.file());
    // The current folder is also state of the whole process. It is changed only around the one
    // call and put back before the ASSERT, which could leave the function.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const KTO_STATUS set = KTO_SetDataSourceLocation(u"LHCDataSource", "sqlite:rel.db");
    std::filesystem::current_path(previous); // the path was made absolute when set
    ASSERT_EQ(set, KTO_OK);
    EXPECT_EQ(topOf(u"LHCDataSource"), "Relative");
    EXPECT_EQ(topOf(nullptr), "status " + std::to_string(KTO_E_NO_SOURCE));

    KTO_DataSourceState state;
    EXPECT_EQ(KTO_GetDataSourceState(u"LHCDataSource", state), KTO_OK);
    EXPECT_EQ(state.location, "sqlite:" + (dir / "rel.db").string());
    // The location was set by a call, so no data-source file is reported for it.
    EXPECT_EQ(state.file, "");
    EXPECT_EQ(state.lastOpen, KTO_OK);
}

TEST_F(OverrideTest, MalformedLocationsAreRefusedAndOtherSchemesFailTheOpen) {
    // In turn: nothing at all, a colon alone, a scheme without a path, a path without a scheme,
    // and no colon. A well-formed location with an unknown scheme, as below, is accepted when set
    // and fails only when the source is opened.
    for (const char* bad : {"", ":", "sqlite:", ":/x.db", "no-scheme"}) {
        EXPECT_EQ(KTO_SetDataSourceLocation(nullptr, bad), KTO_E_BAD_ARGUMENT) << bad;
    }
    ASSERT_EQ(KTO_SetDataSourceLocation(nullptr, "ldap://central"), KTO_OK);
    EXPECT_EQ(topOf(nullptr), "status " + std::to_string(KTO_E_UNSUPPORTED));
}

TEST_F(OverrideTest, StateReportsLocationFileAndTheLastOpenOfEachSource) {
    std::ofstream(dir / "junk.db") << "not a database at all, just some text\n";
    DataSources sources(dir, dir / "junk.db", dir / "absent.db");
    KTO_PS_Directory directory;
    // Both opens fail, and their results are dropped because the test reads them back from the
    // state of each source.
    directory.OpenDataSource(nullptr, 0, 0);
    directory.OpenDataSource(u"LHCDataSource", 0, 0);

    KTO_DataSourceState main;
    EXPECT_EQ(KTO_GetDataSourceState(nullptr, main), KTO_OK);
    EXPECT_EQ(main.location, "sqlite:" + (dir / "junk.db").string());
    EXPECT_EQ(main.file, sources.file().string());
    EXPECT_EQ(main.lastOpen, KTO_E_NOT_SQLITE);

    KTO_DataSourceState cache;
    EXPECT_EQ(KTO_GetDataSourceState(u"LHCDataSource", cache), KTO_OK);
    EXPECT_EQ(cache.lastOpen, KTO_E_FILE_MISSING);

    // For a source that was neither set nor opened the query itself fails, and the state still
    // reads as an empty location that is not open.
    KTO_DataSourceState unheard;
    EXPECT_EQ(KTO_GetDataSourceState(u"Never opened", unheard), KTO_E_NO_SOURCE);
    EXPECT_EQ(unheard.location, "");
    EXPECT_EQ(unheard.lastOpen, KTO_E_NOT_OPEN);
}

} // namespace
