#include "KtoDirect.h"
#include "TestStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void sql(const std::filesystem::path& path, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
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
        {"directory", KTO_E_NOT_STORE, [](auto& p) { std::filesystem::create_directory(p); }},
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

TEST(OpenFailures, LockedStoreFailsAfterTheBusyWait) {
    TempDir dir;
    goodStore(dir / "store.db");
    DataSources sources(dir, dir / "store.db");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "store.db").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(openMain(), KTO_E_LOCKED);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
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
