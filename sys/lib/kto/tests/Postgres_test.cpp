// The PostgreSQL store: locations, refused schemas, snapshots, and a server that stops, hangs
// or is swapped under a reader.
#include "KtoDirect.h"
#include "KtoText.h"
#include "PgTestServer.h"
#include "TestStore.h"
#include "TwoBackends.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using kto::testing::LocationSources;
using kto::testing::ScratchSchema;
using kto::testing::TempDir;

namespace {

KTO_STATUS openMain(KTO_PS_Directory& directory) {
    return directory.OpenDataSource(nullptr, 0, 0);
}

KTO_STATUS openLocation(const TempDir& dir, const std::string& location) {
    LocationSources sources(dir, location);
    KTO_PS_Directory directory;
    return openMain(directory);
}

// What a walk of the whole store met: entries in order, and what followed its first failure.
struct Walk {
    std::vector<std::u16string> dns;
    KTO_STATUS firstFailure = KTO_OK;
    std::size_t readsAfterFailure = 0; // reads that succeeded after the first failure
};

// Walks depth first as the browser's lists do: a search a level, all inside the first one's
// hold. `afterEach` runs after every entry with the number visited so far.
template <typename AfterEach>
void walk(KTO_PS_Directory& directory, const std::u16string& base, Walk& out,
          AfterEach&& afterEach) {
    KTO_DIR_SearchHelper search(directory, 1, base.c_str(), 1, u"*", u"*");
    std::uint32_t count = 0;
    const KTO_STATUS status = search.Search(count);
    if (status < 0) {
        if (out.firstFailure == KTO_OK) {
            out.firstFailure = status;
        }
        return;
    }
    if (out.firstFailure != KTO_OK) {
        ++out.readsAfterFailure;
    }
    KTOString name;
    KTO_DIR_Entry entry;
    for (KTO_STATUS rc = search.GetFirstEntry(name, entry); rc == 0;
         rc = search.GetNextEntry(name, entry)) {
        KTOString dn(base);
        dn.appendDistinguishedName(name.view());
        const void* value = nullptr;
        std::uint32_t length = 0;
        std::uint32_t extra = 0;
        const KTO_STATUS read = entry.GetFirstValue(u"Name", value, length, extra);
        if (read < 0 && out.firstFailure == KTO_OK) {
            out.firstFailure = read;
        } else if (read == KTO_OK && out.firstFailure != KTO_OK) {
            ++out.readsAfterFailure;
        }
        out.dns.emplace_back(dn.view());
        afterEach(out.dns.size());
        walk(directory, std::u16string(dn.view()), out, afterEach);
    }
}

Walk walkAll(KTO_PS_Directory& directory) {
    Walk out;
    walk(directory, u"", out, [](std::size_t) {});
    return out;
}

// A store of `parents` entries below the root with `children` entries each.
void wideStore(const ScratchSchema& schema, int parents, int children, const std::string& prefix) {
    kto::PgStoreWriter writer(schema.conninfo(), true);
    for (int p = 0; p < parents; ++p) {
        const std::string parent = prefix + std::to_string(p);
        const std::int64_t id = writer.addEntry(0, parent, "CLASS-Parent", 0, 0);
        writer.addAttribute(id, "Name", 7, 0, {kto::utf16Value(parent)});
        for (int c = 0; c < children; ++c) {
            const std::int64_t child =
                writer.addEntry(id, "c" + std::to_string(c), "CLASS-Child", 0, 0);
            writer.addAttribute(child, "Name", 7, 0, {kto::utf16Value("child")});
        }
    }
    writer.commit();
}

std::string serverDir() {
    const char* dir = std::getenv("KTO_TEST_POSTGRES_DIR");
    return dir ? dir : "";
}

int script(const std::string& arguments) {
    return kto::testing::runProgram(POSTGRES_SCRIPT, arguments, "2>&1").status;
}

// One value of a query on the server at `conninfo`, or empty.
std::string queryValue(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    std::string value;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
            value = PQgetvalue(result, 0, 0);
        }
        PQclear(result);
    }
    PQfinish(conn);
    return value;
}

std::string serverConninfo() {
    return kto::testing::postgresLocation().substr(std::string("postgresql:").size());
}

// Waits (up to 20 s) until `sql` on `conninfo` gives `expected`.
bool waitFor(const std::string& conninfo, const std::string& sql, const std::string& expected) {
    for (int i = 0; i < 200; ++i) {
        if (queryValue(conninfo, sql) == expected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A forest of 10,861 entries, written the same to either backend: a walk of it searches below
// more than the thousand entries after which the PostgreSQL store reads its tables whole, while
// most of the twigs' leaves are still to come. Its entries have what that read must put back in
// order: several values, an attribute without values, entries without attributes, a name that
// needs escaping, keys with the top bit set.
constexpr std::size_t kForestEntries = 1 + 60 + 60 * 60 + 60 * 60 * 2;

void writeForest(kto::testing::AnyStoreBuilder& builder) {
    builder.entry("Top", "CLASS-Container", 1, 1);
    std::uint32_t n = 0;
    for (int b = 0; b < 60; ++b) {
        const std::string branch =
            "Top/" + (b == 7 ? std::string("a\\/b\\\\c") : "N" + std::to_string(b));
        builder.entry(branch, "CLASS-ContextNode", static_cast<std::uint32_t>(b),
                      kto::testing::keyOfKind(1, static_cast<std::uint32_t>(b)));
        builder.text("Label", "branch " + std::to_string(b));
        for (int t = 0; t < 60; ++t) {
            const std::string twig = branch + "/T" + std::to_string(t);
            builder.entry(twig, t % 2 ? "CLASS-Container" : "CLASS-ContextNode");
            if (t % 4 != 0) {
                builder.text("Label", "twig");
            }
            for (int l = 0; l < 2; ++l, ++n) {
                builder.entry(twig + "/L" + std::to_string(n), "CLASS-Server", n,
                              0x8000000000000000u | n);
                switch (n % 5) {
                case 0:
                    builder.u64("ATTRIBUTE-uid", 0x1000u + n);
                    break;
                case 1:
                    builder.text("Label", "leaf")
                        .u64("ATTRIBUTE-uid", 0x1000u + n)
                        .attribute("Numbers", 6, {kto::littleEndian(1, 4), kto::littleEndian(n, 4)},
                                   5);
                    break;
                case 2:
                    builder.attribute("Empty", 9, {}).u64("ATTRIBUTE-uid", 0x1000u + n, 6);
                    break;
                case 3:
                    builder.text("Label", "no uid");
                    break;
                default:
                    break; // no attributes at all
                }
            }
        }
    }
}

enum class Read { Uid, Everything };

std::string hex(const void* data, std::uint32_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint32_t i = 0; i < length; ++i) {
        const auto byte = static_cast<const std::uint8_t*>(data)[i];
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// What `read` gets of an entry: its uid's values alone, as the UIDs list asks, or every
// attribute with its type, flag word and values.
std::string describe(KTO_DIR_Entry& entry, Read read) {
    std::string text = kto::toUtf8(entry.className.view()) + " " + std::to_string(entry.entryTag) +
                       " " + std::to_string(entry.entryKey);
    const auto values = [&](const char16_t* name) {
        const void* value = nullptr;
        std::uint32_t length = 0;
        std::uint32_t extra = 0;
        for (KTO_STATUS rc = entry.GetFirstValue(name, value, length, extra); rc == KTO_OK;
             rc = entry.GetNextValue(name, value, length, extra)) {
            text += " =" + hex(value, length);
        }
    };
    if (read == Read::Uid) {
        values(u"ATTRIBUTE-uid");
        return text;
    }
    KTOString name;
    KTOString other;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::u16string> names;
    for (KTO_STATUS rc = entry.GetFirstAttribute(name, other, type, count); rc == KTO_OK;
         rc = entry.GetNextAttribute(name, other, type, count)) {
        text += " " + kto::toUtf8(name.view()) + ":" + std::to_string(type) + "x" +
                std::to_string(count);
        names.emplace_back(name.view());
    }
    for (const std::u16string& attribute : names) {
        const KTO_DIR_Attribute* found = entry.GetAttribute(attribute.c_str());
        text += " flag " + (found ? std::to_string(found->flagWord) : std::string("none"));
        values(attribute.c_str());
    }
    return text;
}

// Every entry below `base` in walk order, each DN with what `read` gets of it, all inside the
// first search's hold. `afterEach` runs after every entry with the number described so far.
template <typename AfterEach>
void describeWalk(KTO_PS_Directory& directory, const std::u16string& base, Read read,
                  std::vector<std::string>& out, AfterEach&& afterEach) {
    KTO_DIR_SearchHelper search(directory, 1, base.c_str(), 1, u"*", u"*");
    std::uint32_t count = 0;
    if (const KTO_STATUS status = search.Search(count); status != KTO_OK) {
        out.push_back("search failed: " + std::to_string(status));
        return;
    }
    KTOString name;
    KTO_DIR_Entry entry;
    for (KTO_STATUS rc = search.GetFirstEntry(name, entry); rc == KTO_OK;
         rc = search.GetNextEntry(name, entry)) {
        KTOString dn(base);
        dn.appendDistinguishedName(name.view());
        out.push_back(kto::toUtf8(dn.view()) + " " + describe(entry, read));
        afterEach(out.size());
        describeWalk(directory, std::u16string(dn.view()), read, out, afterEach);
    }
}

std::vector<std::string> describeWalk(const std::string& location, Read read) {
    kto::testing::OpenedStore opened(location);
    std::vector<std::string> out;
    if (opened.status() == KTO_OK) {
        describeWalk(opened.directory(), u"", read, out, [](std::size_t) {});
    }
    return out;
}

TEST(PostgresLocation, APasswordInTheLocationIsRefusedAndNeverShown) {
    TempDir dir;
    const char* const locations[] = {
        "postgresql:host=/nowhere dbname=kto password=hunter2",
        "postgresql:password='hunter2 x' host=/nowhere",
        "postgresql:postgresql://reader:hunter2@localhost/kto",
        "postgresql:postgresql://localhost/kto?password=hunter2",
    };
    for (const char* location : locations) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(openLocation(dir, location), KTO_E_CREDENTIALS_IN_LOCATION) << location;
        EXPECT_EQ(::testing::internal::GetCapturedStderr().find("hunter2"), std::string::npos);
    }
}

TEST(PostgresLocation, TheStateOfASourceShowsTheServerAndStoreButNoSecret) {
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql:host=/run/kto port=5433 dbname=kto options=-csearch_path=lhc sslkey=/k "
         "password=hunter2",
         "postgresql:host=/run/kto port=5433 dbname=kto search_path=lhc"},
        {"postgresql:postgresql://reader:hunter2@db.example/kto?application_name=x",
         "postgresql:host=db.example dbname=kto"},
        {"postgresql:dbname='unterminated hunter2", "postgresql:(a location libpq cannot read)"},
    };
    for (const auto& [location, shown] : cases) {
        LocationSources sources(dir, location);
        KTO_DataSourceState state;
        ASSERT_EQ(KTO_GetDataSourceState(nullptr, state), KTO_OK);
        EXPECT_EQ(state.location, shown);
    }
}

TEST(PostgresLocation, MalformedLocationsAndDeadServersFailTheOpenQuietly) {
    // A port that was free a moment ago, and a listener that never answers.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    sockaddr_in bound{};
    ::getsockname(closed, reinterpret_cast<sockaddr*>(&bound), &size);
    const std::string closedPort = std::to_string(ntohs(bound.sin_port));
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &size);
    const std::string silentPort = std::to_string(ntohs(bound.sin_port));
    ::close(closed);

    TempDir dir;
    const std::pair<std::string, KTO_STATUS> cases[] = {
        {"postgresql:host", KTO_E_NO_SOURCE},
        {"postgresql:dbname='unterminated", KTO_E_NO_SOURCE},
        {"postgresql:postgresql://[::1", KTO_E_NO_SOURCE},
        {"postgresql:host=/nonexistent/socket/dir dbname=kto", KTO_E_UNREACHABLE},
        {"postgresql:host=127.0.0.1 port=" + closedPort + " dbname=kto", KTO_E_UNREACHABLE},
        {"postgresql:host=127.0.0.1 port=" + silentPort + " dbname=kto connect_timeout=0",
         KTO_E_UNREACHABLE}, // waiting forever is bounded all the same
    };
    for (const auto& [location, expected] : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(openLocation(dir, location), expected) << location;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    ::close(silent);
}

// The value of `key` in a keyword/value connection string.
std::string keywordOf(const std::string& conninfo, const std::string& key) {
    const auto at = conninfo.find(key + "=");
    return conninfo.substr(at + key.size() + 1, conninfo.find(' ', at) - (at + key.size() + 1));
}

// Each way the server turns a reader away has its own status; the server's own words are kept
// for the trace. The test server lets a password in over TCP (scram-sha-256) and anyone known
// in over its socket (trust), so a role of its own with a password tests the one, and roles
// without one the other.
TEST(PostgresLocation, EachRefusalOfTheServerHasItsOwnStatusAndKeepsTheServersWords) {
    KTO_REQUIRE_POSTGRES();
    ScratchSchema schema;
    wideStore(schema, 1, 1, "P");
    ASSERT_TRUE(kto::testing::serverSql(
        "DROP ROLE IF EXISTS kto_test_password; DROP ROLE IF EXISTS kto_test_unprivileged;"
        "CREATE ROLE kto_test_password LOGIN PASSWORD 'right';"
        "CREATE ROLE kto_test_unprivileged LOGIN"));
    ::unsetenv("PGPASSWORD");
    TempDir dir;
    const std::string port = keywordOf(serverConninfo(), "port");
    const auto passFile = [&](const std::string& name, const std::string& password) {
        const auto file = dir / name;
        std::ofstream(file) << "127.0.0.1:" + port + ":*:kto_test_password:" + password + "\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
        return file.string();
    };
    const std::string overTcp =
        "postgresql:host=127.0.0.1 port=" + port +
        " dbname=kto user=kto_test_password options=-csearch_path=" + schema.name() + " passfile=";
    struct Case {
        const char* what;
        std::string location;
        KTO_STATUS expected;
        const char* serverSays;
    };
    const Case cases[] = {
        {"wrong password", overTcp + passFile("wrong", "wrong"), KTO_E_AUTHENTICATION,
         "password authentication failed"},
        {"no password at hand", overTcp + (dir / "none").string(), KTO_E_AUTHENTICATION,
         "no password supplied"},
        {"missing role", schema.location() + " user=kto_test_no_such_role", KTO_E_AUTHENTICATION,
         "role \"kto_test_no_such_role\" does not exist"},
        {"missing database", schema.location() + " dbname=kto_test_no_such_database",
         KTO_E_NO_DATABASE, "database \"kto_test_no_such_database\" does not exist"},
        {"role without privileges", schema.location() + " user=kto_test_unprivileged",
         KTO_E_PERMISSION, "permission denied for schema"},
        // The right password gets in, and then meets the same schema it may not read.
        {"right password", overTcp + passFile("right", "right"), KTO_E_PERMISSION,
         "permission denied for schema"},
    };
    for (const Case& c : cases) {
        LocationSources sources(dir, c.location);
        KTO_PS_Directory directory;
        EXPECT_EQ(openMain(directory), c.expected) << c.what;
        KTO_DataSourceState state;
        ASSERT_EQ(KTO_GetDataSourceState(nullptr, state), KTO_OK);
        EXPECT_EQ(state.lastOpen, c.expected) << c.what;
        EXPECT_NE(state.detail.find(c.serverSays), std::string::npos)
            << c.what << ": " << state.detail;
        EXPECT_EQ(state.detail.find('\n'), std::string::npos) << state.detail;
    }
    kto::testing::serverSql("DROP ROLE kto_test_password; DROP ROLE kto_test_unprivileged");
}

// The server's statement timeout cancels a read held up behind another session's lock: that is
// a timeout, not a lock the library could wait out.
TEST(PostgresStore, AStatementTheServerCancelsAtItsTimeLimitSaysTimedOut) {
    KTO_REQUIRE_POSTGRES();
    ScratchSchema schema;
    wideStore(schema, 1, 1, "P");
    PGconn* locker = PQconnectdb(serverConninfo().c_str());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    PQclear(PQexec(
        locker, ("BEGIN; LOCK TABLE " + schema.name() + ".meta IN ACCESS EXCLUSIVE MODE").c_str()));
    TempDir dir;
    LocationSources sources(dir, schema.location());
    KTO_PS_Directory directory;
    EXPECT_EQ(openMain(directory), KTO_E_TIMEOUT);
    KTO_DataSourceState state;
    KTO_GetDataSourceState(nullptr, state);
    EXPECT_NE(state.detail.find("statement timeout"), std::string::npos) << state.detail;
    PQclear(PQexec(locker, "ROLLBACK"));
    PQfinish(locker);
}

TEST(PostgresStore, SchemasThatAreNotStoresAreRefusedWithTheirStatus) {
    KTO_REQUIRE_POSTGRES();
    struct Case {
        const char* what;
        const char* damage; // SQL run in the store's schema after it is written
        KTO_STATUS expected;
    };
    const Case cases[] = {
        {"sound store", "", KTO_OK},
        {"no schema", "DROP SCHEMA %s CASCADE", KTO_E_NOT_STORE},
        {"empty schema", "DROP TABLE meta, entries, attributes, attribute_values", KTO_E_NOT_STORE},
        {"view in place of a table",
         "DROP TABLE attribute_values; CREATE VIEW attribute_values AS SELECT 1 AS entry",
         KTO_E_NOT_STORE},
        {"unknown schema version", "UPDATE meta SET value = '99'", KTO_E_SCHEMA_VERSION},
        {"no schema version", "DELETE FROM meta", KTO_E_SCHEMA_VERSION},
    };
    for (const Case& c : cases) {
        ScratchSchema schema;
        wideStore(schema, 2, 2, "P");
        std::string damage = c.damage;
        if (const auto at = damage.find("%s"); at != std::string::npos) {
            damage.replace(at, 2, schema.name());
        }
        if (!damage.empty()) {
            schema.sql(damage);
        }
        TempDir dir;
        EXPECT_EQ(openLocation(dir, schema.location()), c.expected) << c.what;
    }
}

TEST(PostgresStore, TheStoreIsTheFirstSchemaOfTheSearchPathOrKto) {
    KTO_REQUIRE_POSTGRES();
    // Without a search_path the store is schema "kto".
    kto::testing::serverSql("DROP SCHEMA IF EXISTS kto CASCADE");
    {
        kto::PgStoreWriter writer(serverConninfo(), false);
        EXPECT_EQ(writer.schema(), "kto");
        writer.addEntry(0, "InKto", "CLASS-Test", 0, 0);
        writer.commit();
    }
    ScratchSchema other;
    wideStore(other, 1, 0, "InOther");
    // The same server as a URI, naming the other schema first.
    const std::string conninfo = serverConninfo();
    const auto field = [&](const std::string& key) {
        const auto at = conninfo.find(key + "=");
        return conninfo.substr(at + key.size() + 1, conninfo.find(' ', at) - (at + key.size() + 1));
    };
    const std::string uri = "postgresql:postgresql:///kto?host=" + field("host") +
                            "&port=" + field("port") + "&options=-csearch_path%3D" + other.name() +
                            ",kto";
    const std::pair<std::string, std::u16string> cases[] = {
        {kto::testing::postgresLocation(), u"InKto"},
        {other.location(), u"InOther0"},
        {uri, u"InOther0"},
    };
    for (const auto& [location, expected] : cases) {
        TempDir dir;
        LocationSources sources(dir, location);
        KTO_PS_Directory directory;
        ASSERT_EQ(openMain(directory), KTO_OK) << location;
        const Walk seen = walkAll(directory);
        ASSERT_EQ(seen.dns.size(), 1u) << location;
        EXPECT_EQ(seen.dns.front(), expected);
    }
    kto::testing::serverSql("DROP SCHEMA kto CASCADE");
}

TEST(PostgresStore, AHoldReadsOneSnapshotWhateverIsWrittenMeanwhile) {
    KTO_REQUIRE_POSTGRES();
    ScratchSchema schema;
    wideStore(schema, 3, 2, "P");
    kto::testing::OpenedStore opened(schema.location());
    ASSERT_EQ(opened.status(), KTO_OK);
    KTO_PS_Directory& directory = opened.directory();
    {
        KTO_DIR_SearchHelper root(directory, 1, u"", 1, u"*", u"*");
        std::uint32_t count = 0;
        ASSERT_EQ(root.Search(count), KTO_OK);
        // Another writer changes levels this hold has not read yet.
        schema.sql("INSERT INTO entries VALUES (100, 1, 'late', 'CLASS-Child', 0, 0);"
                   "UPDATE entries SET name = 'renamed' WHERE name = 'c0' AND parent = 3");
        EXPECT_EQ(walkAll(directory).dns.size(), 9u);
        kto::testing::FirstEntry last(directory, u"P2");
        ASSERT_EQ(last.read(), KTO_OK);
        EXPECT_EQ(last.name.view(), u"c0");
    }
    EXPECT_EQ(walkAll(directory).dns.size(), 10u); // a new hold sees the change
}

// Past the thousandth search a walk's hold reads the store whole, on more than one session; its
// answers stay those of the store file, with dense ids or not.
TEST(PostgresStore, AWalkReadWholeAnswersAsTheStoreFileDoes) {
    KTO_REQUIRE_POSTGRES();
    kto::testing::TwoBackendStore forest;
    forest.build(writeForest);
    const ScratchSchema& schema = forest.schema();
    const std::pair<Read, const char*> reads[] = {{Read::Uid, "uid"}, {Read::Everything, "all"}};
    const char* const changes[] = {
        "",
        // Ids five apart: levels are then looked up by their parent's id, not by an index.
        "UPDATE entries SET id = -id, parent = -parent;"
        "UPDATE entries SET id = -id * 5, parent = -parent * 5;"
        "UPDATE attributes SET entry = -entry; UPDATE attributes SET entry = -entry * 5;"
        "UPDATE attribute_values SET entry = -entry;"
        "UPDATE attribute_values SET entry = -entry * 5",
    };
    for (const char* change : changes) {
        if (*change) {
            schema.sql(change);
        }
        for (const auto& [read, what] : reads) {
            SCOPED_TRACE(std::string(what) + (*change ? ", sparse ids" : ""));
            const std::vector<std::string> expected = describeWalk(forest.fileLocation(), read);
            ASSERT_EQ(expected.size(), kForestEntries);
            EXPECT_EQ(describeWalk(forest.serverLocation(), read), expected);
        }
    }
}

// What a hold reads whole, whichever session reads it, is the snapshot the hold began with.
TEST(PostgresStore, WhatAWalkReadsWholeIsTheSnapshotItsHoldBeganWith) {
    KTO_REQUIRE_POSTGRES();
    kto::testing::TwoBackendStore forest;
    forest.build(writeForest);
    const ScratchSchema& schema = forest.schema();
    const std::vector<std::string> before = describeWalk(forest.fileLocation(), Read::Everything);

    kto::testing::OpenedStore opened(forest.serverLocation());
    ASSERT_EQ(opened.status(), KTO_OK);
    KTO_PS_Directory& directory = opened.directory();
    std::vector<std::string> during;
    describeWalk(directory, u"", Read::Everything, during, [&](std::size_t described) {
        if (described == 10) {
            schema.sql("UPDATE entries SET name = 'Late' WHERE name = 'N59';"
                       "INSERT INTO entries SELECT 100000, id, 'New', 'CLASS-Test', 0, 0"
                       " FROM entries WHERE name = 'N58';"
                       "UPDATE attribute_values SET bytes = '\\x2a' WHERE entry ="
                       " (SELECT id FROM entries WHERE name = 'L7000');"
                       "DELETE FROM attributes WHERE entry = (SELECT id FROM entries"
                       " WHERE name = 'N57')");
        }
    });
    EXPECT_EQ(during, before);
    std::vector<std::string> after;
    describeWalk(directory, u"", Read::Everything, after, [](std::size_t) {});
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), "Top/N58/New CLASS-Test 0 0"), after.end());
}

// The sessions that read part of a whole read take their locks without waiting: behind another
// session's request for the tables they would wait on the walk itself. The hold's own session,
// which has its locks, reads those parts then.
TEST(PostgresStore, AWholeReadWhoseTablesAnotherSessionWaitsForIsReadAllTheSame) {
    KTO_REQUIRE_POSTGRES();
    kto::testing::TwoBackendStore forest;
    forest.build(writeForest);
    const ScratchSchema& schema = forest.schema();
    const std::vector<std::string> expected = describeWalk(forest.fileLocation(), Read::Everything);

    kto::testing::OpenedStore opened(forest.serverLocation());
    ASSERT_EQ(opened.status(), KTO_OK);
    KTO_PS_Directory& directory = opened.directory();
    std::thread locker;
    std::vector<std::string> seen;
    describeWalk(directory, u"", Read::Everything, seen, [&](std::size_t described) {
        if (described == 10) {
            locker = std::thread([&] {
                schema.sql("BEGIN; LOCK TABLE attributes, attribute_values IN ACCESS EXCLUSIVE"
                           " MODE; ROLLBACK");
            });
            EXPECT_TRUE(waitFor(serverConninfo(),
                                "SELECT count(*) > 0 FROM pg_locks WHERE NOT granted", "t"));
        }
    });
    locker.join();
    EXPECT_EQ(seen, expected);
}

// A DN is found from the root in one statement; a name that two children of a damaged store
// share names neither, as a name that none has.
TEST(PostgresStore, ADnWhoseWayMeetsAnAmbiguousNameNamesNoEntry) {
    KTO_REQUIRE_POSTGRES();
    ScratchSchema schema;
    wideStore(schema, 2, 2, "P");
    schema.sql("ALTER TABLE entries DROP CONSTRAINT entries_parent_name_key;"
               "INSERT INTO entries SELECT 100, id, 'c0', 'CLASS-Child', 0, 0 FROM entries"
               " WHERE name = 'P1'");
    kto::testing::OpenedStore opened(schema.location());
    ASSERT_EQ(opened.status(), KTO_OK);
    const std::pair<const char16_t*, KTO_STATUS> cases[] = {
        {u"P0/c0", KTO_OK},         {u"P1/c1", KTO_OK},         {u"P1/c0", KTO_E_NO_ENTRY},
        {u"P1/c2", KTO_E_NO_ENTRY}, {u"P2/c0", KTO_E_NO_ENTRY},
    };
    for (const auto& [dn, expected] : cases) {
        KTO_DIR_SearchHelper search(opened.directory(), 1, dn, 1, u"*", u"*");
        std::uint32_t count = 0;
        EXPECT_EQ(search.Search(count), expected) << kto::toUtf8(dn);
    }
}

TEST(PostgresStore, AnImportSwappedInDuringAWalkLeavesTheWalkOnTheOldStoreWhole) {
    KTO_REQUIRE_POSTGRES();
    ScratchSchema schema;
    wideStore(schema, 40, 50, "Old");
    kto::testing::OpenedStore opened(schema.location());
    ASSERT_EQ(opened.status(), KTO_OK);
    KTO_PS_Directory& directory = opened.directory();

    std::thread import;
    Walk during;
    walk(directory, u"", during, [&](std::size_t visited) {
        if (visited == 100) {
            import = std::thread([&] { wideStore(schema, 5, 5, "New");
        });
        // The swap waits for this walk's hold: see it waiting before going on.
        EXPECT_TRUE(
            waitFor(serverConninfo(), "SELECT count(*) > 0 FROM pg_locks WHERE NOT granted", "t"));
        }
});
import.join();
EXPECT_EQ(during.firstFailure, KTO_OK);
ASSERT_EQ(during.dns.size(), 40u * 51u);
for (const std::u16string& dn : during.dns) {
    ASSERT_EQ(dn.substr(0, 3), u"Old");
}
const Walk after = walkAll(directory);
ASSERT_EQ(after.dns.size(), 5u * 6u);
EXPECT_EQ(after.dns.front(), u"New0");
}

TEST(PostgresStore, AStoppedServerFailsTheRestOfTheWalkAndARestartedOneServesAgain) {
    KTO_REQUIRE_POSTGRES();
    if (serverDir().empty()) {
        GTEST_SKIP() << "KTO_TEST_POSTGRES_DIR is not set";
    }
    ScratchSchema schema;
    constexpr int kParents = 200;
    constexpr int kChildren = 1000;
    wideStore(schema, kParents, kChildren, "P");
    kto::testing::OpenedStore opened(schema.location());
    ASSERT_EQ(opened.status(), KTO_OK);
    KTO_PS_Directory& directory = opened.directory();

    Walk cut;
    walk(directory, u"", cut, [&](std::size_t visited) {
        if (visited == 5000) {
            EXPECT_EQ(script("stop " + serverDir()), 0);
        }
    });
    EXPECT_LT(cut.firstFailure, 0);
    EXPECT_EQ(cut.readsAfterFailure, 0u);
    EXPECT_LT(cut.dns.size(), static_cast<std::size_t>(kParents * (kChildren + 1)));

    // What the browser's refresh does: close, open again.
    directory.CloseDataSource();
    EXPECT_LT(openMain(directory), 0);
    ASSERT_EQ(script("start " + serverDir() + " >/dev/null"), 0);
    ASSERT_EQ(openMain(directory), KTO_OK);
    const Walk whole = walkAll(directory);
    EXPECT_EQ(whole.firstFailure, KTO_OK);
    EXPECT_EQ(whole.dns.size(), static_cast<std::size_t>(kParents * (kChildren + 1)));
}

TEST(PostgresStore, AHungServerFailsTheSearchInsteadOfHangingIt) {
    KTO_REQUIRE_POSTGRES();
    ScratchSchema schema;
    wideStore(schema, 3, 3, "P");
    kto::testing::OpenedStore opened(schema.location());
    ASSERT_EQ(opened.status(), KTO_OK);
    KTO_PS_Directory& directory = opened.directory();
    const std::string backend = queryValue(
        serverConninfo(), "SELECT pid FROM pg_stat_activity WHERE application_name = 'kto'");
    ASSERT_FALSE(backend.empty());
    const pid_t pid = static_cast<pid_t>(std::stol(backend));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    KTO_DIR_SearchHelper search(directory, 1, u"", 1, u"*", u"*");
    std::uint32_t count = 0;
    EXPECT_EQ(search.Search(count), KTO_E_UNREACHABLE);
    ::kill(pid, SIGCONT);
    ASSERT_EQ(openMain(directory), KTO_OK);
    EXPECT_EQ(walkAll(directory).dns.size(), 12u);
}

TEST(PostgresStore, ReadsGoToAStandbyAndToThePrimaryWhenItStops) {
    KTO_REQUIRE_POSTGRES();
    if (serverDir().empty()) {
        GTEST_SKIP() << "KTO_TEST_POSTGRES_DIR is not set";
    }
    ScratchSchema schema;
    wideStore(schema, 4, 4, "P");
    char pattern[] = "/tmp/kto-sb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string standbyDir = pattern;
    const auto standby = kto::testing::runProcess(std::string(POSTGRES_SCRIPT) + " standby " +
                                                  serverDir() + " " + standbyDir + " 2>/dev/null");
    ASSERT_EQ(standby.status, 0);
    const std::string standbyConninfo =
        standby.out.substr(std::string("postgresql:").size(), standby.out.find('\n') - 11);
    ASSERT_TRUE(waitFor(standbyConninfo,
                        "SELECT count(*) FROM pg_namespace WHERE nspname = '" + schema.name() + "'",
                        "1"));

    const auto field = [](const std::string& conninfo, const std::string& key) {
        const auto at = conninfo.find(key + "=");
        return conninfo.substr(at + key.size() + 1, conninfo.find(' ', at) - (at + key.size() + 1));
    };
    const std::string primary = serverConninfo();
    const std::string location =
        "postgresql:host=" + field(primary, "host") + "," + field(standbyConninfo, "host") +
        " port=" + field(primary, "port") + "," + field(standbyConninfo, "port") +
        " dbname=kto target_session_attrs=prefer-standby options=-csearch_path=" + schema.name();
    const std::string readers =
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'kto'";
    kto::testing::OpenedStore opened(location);
    ASSERT_EQ(opened.status(), KTO_OK);
    KTO_PS_Directory& directory = opened.directory();
    EXPECT_EQ(walkAll(directory).dns.size(), 20u);
    EXPECT_EQ(queryValue(standbyConninfo, readers), "1");
    EXPECT_EQ(queryValue(primary, readers), "0");

    EXPECT_EQ(script("stop " + standbyDir), 0);
    EXPECT_LT(walkAll(directory).firstFailure, 0);
    ASSERT_EQ(openMain(directory), KTO_OK); // the refresh
    EXPECT_EQ(walkAll(directory).dns.size(), 20u);
    EXPECT_EQ(queryValue(primary, readers), "1");
    directory.CloseDataSource();
    std::filesystem::remove_all(standbyDir);
}

} // namespace
