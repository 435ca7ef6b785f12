#include "KtoDirect.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void sql(const std::filesystem::path& path, const char* statements) {
    kto::testing::runSql(path, statements);
}

void goodStore(const std::filesystem::path& path, int entries = 1) {
    StoreBuilder builder(path);
    for (int i = 0; i < entries; ++i) {
        builder.entry("E" + std::to_string(i)).text("Name", std::string(200, 'x'));
    }
    builder.write();
}

KTO_STATUS openMain() {
    KTO_PS_Directory directory;
    return directory.OpenDataSource(nullptr, 0, 0);
}

struct BadStore {
    const char* what;
    KTO_STATUS expected;
    std::function<void(const std::filesystem::path&)> make;
};

TEST(OpenFailures, EachBadStoreFileGivesItsOwnNegativeStatus) {
    const BadStore cases[] = {
        {"missing file", KTO_E_FILE_MISSING, [](auto&) {}},
        {"empty file", KTO_E_NOT_STORE, [](auto& p) { writeFile(p, ""); }},
        {"text file", KTO_E_NOT_SQLITE, [](auto& p) { writeFile(p, "[main]\nnot a database\n"); }},
        {"short file", KTO_E_NOT_SQLITE, [](auto& p) { writeFile(p, "SQLite format 3"); }},
        {"directory", KTO_E_NOT_FILE, [](auto& p) { std::filesystem::create_directory(p); }},
        {"FIFO", KTO_E_NOT_FILE, [](auto& p) { ::mkfifo(p.c_str(), 0600); }},
        {"other database", KTO_E_NOT_STORE, [](auto& p) { sql(p, "CREATE TABLE t(x)"); }},
        {"view in place of a table", KTO_E_NOT_STORE,
         [](auto& p) {
             goodStore(p);
             sql(p, "DROP TABLE attribute_values;"
                    "CREATE VIEW attribute_values AS SELECT 1 AS entry");
         }},
        {"trigger", KTO_E_NOT_STORE,
         [](auto& p) {
             goodStore(p);
             sql(p, "CREATE TRIGGER t AFTER INSERT ON meta BEGIN SELECT 1; END");
         }},
        {"unknown schema version", KTO_E_SCHEMA_VERSION,
         [](auto& p) {
             goodStore(p);
             sql(p, "UPDATE meta SET value = '99' WHERE key = 'schema_version'");
         }},
        {"no schema version", KTO_E_SCHEMA_VERSION,
         [](auto& p) {
             goodStore(p);
             sql(p, "DELETE FROM meta");
         }},
        {"write-ahead-log mode", KTO_E_NOT_STORE,
         [](auto& p) {
             goodStore(p);
             sql(p, "PRAGMA journal_mode=WAL");
         }},
        {"truncated", KTO_E_CORRUPT,
         [](auto& p) {
             goodStore(p, 200);
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         }},
    };
    for (const BadStore& bad : cases) {
        TempDir dir;
        const auto store = dir / "store.db";
        bad.make(store);
        DataSources sources(dir, store);
        EXPECT_EQ(openMain(), bad.expected) << bad.what;
    }
}

TEST(OpenFailures, DataSourceFileProblemsMeanNoSource) {
    TempDir dir;
    goodStore(dir / "store.db");
    {
        DataSources onlyMain(dir, dir / "store.db");
        KTO_PS_Directory cache;
        EXPECT_EQ(cache.OpenDataSource(u"LHCDataSource", 0, 0), KTO_E_NO_SOURCE);
        EXPECT_EQ(cache.OpenDataSource(u"Unheard of", 0, 0), KTO_E_NO_SOURCE);
    }
    const std::pair<const char*, KTO_STATUS> files[] = {
        {"[main]\nlocation = ldap://central\n", KTO_E_UNSUPPORTED},
        {"[main]\nlocation = store.db\n", KTO_E_NO_SOURCE},
        {"[main]\nlocation = sqlite:\n", KTO_E_NO_SOURCE},
        {"[main]\nwhere = sqlite:store.db\n", KTO_E_NO_SOURCE},
        {"[main]\nlocation = sqlite:store.db\n", KTO_OK}, // relative to the file's folder
    };
    for (const auto& [text, expected] : files) {
        DataSources sources(dir, {});
        writeFile(sources.file(), text);
        EXPECT_EQ(openMain(), expected) << text;
    }
    DataSources absent(dir, {});
    std::filesystem::remove(absent.file());
    EXPECT_EQ(openMain(), KTO_E_NO_SOURCE);
}

// The open of the main store on a thread of its own. One still waiting after a while (on the
// FIFO `toFree`, if given) fails the test, and a writer opening the FIFO's other end frees it.
KTO_STATUS openWithoutWaiting(const std::filesystem::path& toFree = {}) {
    auto opened = std::async(std::launch::async, [] { return openMain(); });
    if (opened.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the open waited";
        if (!toFree.empty()) {
            ::close(::open(toFree.c_str(), O_WRONLY | O_NONBLOCK));
        }
    }
    return opened.get();
}

TEST(OpenFailures, ADataSourceFileThatIsNoRegularFileOrTooLargeIsRefusedAtOnce) {
    TempDir dir;
    goodStore(dir / "store.db");
    const std::string location = "[main]\nlocation = sqlite:store.db\n";
    struct Source {
        const char* what;
        std::function<std::filesystem::path(const std::filesystem::path&)> make;
        const char* problem;
    };
    const Source sources[] = {
        {"FIFO",
         [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
             ::mkfifo(file.c_str(), 0600);
             return file;
         },
         "not a regular file"},
        {"device", [](const std::filesystem::path&) { return std::filesystem::path("/dev/zero"); },
         "not a regular file"},
        {"sparse 10 GB",
         [&](const std::filesystem::path& file) {
             writeFile(file, location);
             std::filesystem::resize_file(file, std::uintmax_t{10} << 30);
             return file;
         },
         "larger than 1 MiB"},
        {"a byte over 1 MiB",
         [&](const std::filesystem::path& file) {
             writeFile(file, location + ";" + std::string((1 << 20) - location.size() - 1, 'x'));
             std::ofstream(file, std::ios::app) << "\n";
             return file;
         },
         "larger than 1 MiB"},
        {"a malformed line",
         [&](const std::filesystem::path& file) {
             writeFile(file, location + "; fine\nno separator\n");
             return file;
         },
         "line 4 is of no known form"},
    };
    for (const Source& source : sources) {
        kto::testing::LocationSources kept(dir, {}); // KTO_DATASOURCES comes back after
        const std::filesystem::path file = source.make(kept.file());
        ::setenv("KTO_DATASOURCES", file.c_str(), 1);
        EXPECT_EQ(openWithoutWaiting(source.what == std::string("FIFO") ? file : ""),
                  KTO_E_NO_SOURCE)
            << source.what;
        KTO_DataSourceState state;
        EXPECT_EQ(KTO_GetDataSourceState(nullptr, state), KTO_E_NO_SOURCE);
        EXPECT_EQ(state.fileProblem, source.problem) << source.what;
        std::filesystem::remove(kept.file());
    }
    // Exactly 1 MiB is read.
    DataSources exact(dir, {});
    writeFile(exact.file(), location + ";" + std::string((1 << 20) - location.size() - 1, 'x'));
    ASSERT_EQ(std::filesystem::file_size(exact.file()), std::uintmax_t{1} << 20);
    EXPECT_EQ(openMain(), KTO_OK);
}

TEST(OpenFailures, ALocationOfThousandsOfCharactersIsRead) {
    TempDir dir;
    goodStore(dir / "store.db");
    std::string location = "sqlite:";
    while (location.size() < 4000) {
        location += "./";
    }
    location += "store.db";
    DataSources sources(dir, {});
    // Comment, section and line-ending forms around the long line.
    writeFile(sources.file(), "\xEF\xBB\xBF; data sources\r\n[other]\nlocation = sqlite:none.db\n"
                              "\n# main store\n[ main ]\nlocation = " +
                                  location + " ; the long one\r\n");
    EXPECT_EQ(openMain(), KTO_OK);
    writeFile(sources.file(), "[main]\nlocation = " + location + "\nno separator here\n");
    EXPECT_EQ(openMain(), KTO_E_NO_SOURCE);
}

// A writer that dies mid-transaction leaves a hot journal; a read-only reader cannot roll it
// back, so it must refuse the store rather than read half-written pages.
void leaveHotJournal(const std::filesystem::path& store) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            kto::testing::SqlSession writer(store);
            writer.exec("PRAGMA cache_size = 1; BEGIN; UPDATE attribute_values SET bytes = x'00';"
                        "UPDATE entries SET name = name || '!'");
            ::_exit(0); // no COMMIT, no close: as a crash would
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::path journal = store;
    journal += "-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    ::chmod(store.c_str(), 0444);
}

TEST(OpenFailures, AHotJournalBesideTheStoreFailsTheOpenOrTheSearchNeverReadsThrough) {
    TempDir dir;
    const auto store = dir / "store.db";
    goodStore(store, 300);
    DataSources sources(dir, store);

    KTO_PS_Directory opened;
    ASSERT_EQ(opened.OpenDataSource(nullptr, 0, 0), KTO_OK);
    leaveHotJournal(store);
    const auto size = std::filesystem::file_size(store);
    {
        KTO_DIR_SearchHelper search(opened, 1, u"", 1, u"*", u"*");
        std::uint32_t count = 0;
        EXPECT_EQ(search.Search(count), KTO_E_LOCKED);
    }
    EXPECT_EQ(openMain(), KTO_E_LOCKED);
    EXPECT_EQ(std::filesystem::file_size(store), size);
    std::filesystem::path journal = store;
    journal += "-journal";
    EXPECT_TRUE(std::filesystem::exists(journal)); // left for a writer to recover
}

TEST(DamagedRows, NumbersBeyondTheirFieldAreNotDeliveredNarrowed) {
    TempDir dir;
    const auto store = dir / "store.db";
    StoreBuilder(store)
        .entry("Sound", "C", 7, 9)
        .text("Kept", "yes")
        .text("WideType", "x")
        .text("NegativeFlag", "x")
        .text("TextType", "x")
        .entry("WideTag")
        .entry("NegativeTag")
        .entry("TextTag")
        .entry("RealKey")
        .entry("LargestTag", "C", 0xFFFFFFFF)
        .write();
    sql(store, "UPDATE entries SET tag = 4294967301 WHERE name = 'WideTag';"
               "UPDATE entries SET tag = -1 WHERE name = 'NegativeTag';"
               "UPDATE entries SET tag = 'seven' WHERE name = 'TextTag';"
               "UPDATE entries SET key = 1.5 WHERE name = 'RealKey';"
               "UPDATE attributes SET type = 65543 WHERE name = 'WideType';"
               "UPDATE attributes SET flag = -1 WHERE name = 'NegativeFlag';"
               "UPDATE attributes SET type = '7' || 'x' WHERE name = 'TextType'");
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    kto::testing::FirstEntry first(directory, u"");
    ASSERT_EQ(first.read(), KTO_OK);
    EXPECT_EQ(first.count, 2u);
    EXPECT_EQ(first.name.view(), u"Sound");
    KTO_DIR_Entry& entry = first.entry;
    EXPECT_EQ(kto::testing::attributeNames(entry), std::vector<std::u16string>{u"Kept"});
    EXPECT_EQ(entry.GetAttribute(u"WideType"), nullptr);
    const void* value = nullptr;
    std::uint32_t length = 0;
    std::uint32_t extra = 0;
    EXPECT_EQ(entry.GetFirstValue(u"WideType", value, length, extra), KTO_NO_MORE);
    ASSERT_EQ(first.search.GetNextEntry(first.name, entry), KTO_OK);
    EXPECT_EQ(first.name.view(), u"LargestTag");
    EXPECT_EQ(entry.entryTag, 0xFFFFFFFFu);
    EXPECT_EQ(first.search.GetNextEntry(first.name, entry), KTO_NO_MORE);
}

// In rollback-journal mode a live read snapshot keeps a writer from committing: that shows
// whether a hold is still in force.
TEST(ReadHolds, OneSnapshotLastsWhileAnySearchHoldsIt) {
    TempDir dir;
    const auto store = dir / "store.db";
    goodStore(store, 2);
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    kto::testing::SqlSession writer(store);
    const auto writerCanCommit = [&] {
        try {
            writer.exec(
                "INSERT INTO meta VALUES('probe', 'x'); DELETE FROM meta WHERE key = 'probe'");
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    std::uint32_t count = 0;
    auto outer = std::make_unique<KTO_DIR_SearchHelper>(directory, 1, u"", 1, u"*", u"*");
    ASSERT_EQ(outer->Search(count), KTO_OK);
    {
        KTO_DIR_SearchHelper inner(directory, 1, u"E0", 1, u"*", u"*");
        ASSERT_EQ(inner.Search(count), KTO_OK);
    }
    EXPECT_FALSE(writerCanCommit()); // the inner search's end left the outer one's snapshot
    ASSERT_EQ(outer->Search(count), KTO_OK);
    EXPECT_EQ(count, 2u);
    outer.reset();
    EXPECT_TRUE(writerCanCommit());
    directory.CloseDataSource();
}

TEST(OpenFailures, LockedStoreFailsAfterTheBusyWait) {
    TempDir dir;
    goodStore(dir / "store.db");
    DataSources sources(dir, dir / "store.db");
    {
        kto::testing::SqlSession writer(dir / "store.db");
        writer.exec("BEGIN EXCLUSIVE");
        EXPECT_EQ(openMain(), KTO_E_LOCKED);
        writer.exec("ROLLBACK");
    }
    EXPECT_EQ(openMain(), KTO_OK);
}

TEST(OpenFailures, DamagedPagesFailTheSearchNotTheProcess) {
    TempDir dir;
    const auto store = dir / "store.db";
    goodStore(store, 300);
    {
        // Overwrite every page after the schema page with noise, keeping the file's size.
        std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = std::filesystem::file_size(store);
        file.seekp(4096);
        for (std::uintmax_t i = 4096; i < size; ++i) {
            file.put(static_cast<char>((i * 7919) & 0xFF));
        }
    }
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    const KTO_STATUS opened = directory.OpenDataSource(nullptr, 0, 0);
    if (opened == KTO_OK) {
        KTO_DIR_SearchHelper search(directory, 1, u"", 1, u"*", u"*");
        std::uint32_t count = 0;
        EXPECT_EQ(search.Search(count), KTO_E_CORRUPT);
    } else {
        EXPECT_EQ(opened, KTO_E_CORRUPT);
    }
}

TEST(ReadOnly, ReadingAStoreChangesNothingAndCreatesNothing) {
    TempDir dir;
    const auto store = dir / "store.db";
    goodStore(store, 3);
    const auto before = std::filesystem::last_write_time(store);
    const auto size = std::filesystem::file_size(store);
    DataSources sources(dir, store);
    {
        KTO_PS_Directory directory;
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        KTO_DIR_SearchHelper search(directory, 1, u"", 1, u"*", u"*");
        std::uint32_t count = 0;
        ASSERT_EQ(search.Search(count), KTO_OK);
        EXPECT_EQ(count, 3u);
    }
    EXPECT_EQ(std::filesystem::last_write_time(store), before);
    EXPECT_EQ(std::filesystem::file_size(store), size);
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(item.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"datasources.ini", "store.db"}));
}

} // namespace
