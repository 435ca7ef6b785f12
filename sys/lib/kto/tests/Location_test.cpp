// Store locations: read once, whatever the case of the scheme, and shown without a password.
#include "KtoDirect.h"
#include "KtoLocation.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Kind = kto::StoreLocation::Kind;

struct Case {
    const char* text;
    Kind kind;
    KTO_STATUS status;
    const char* target; // checked when not null
    const char* shown;
};

TEST(StoreLocation, TheSchemeIsReadInAnyCaseAndTheDisplayHoldsNoSecret) {
    const Case cases[] = {
        {"sqlite:/srv/kto/main.db", Kind::Sqlite, KTO_OK, "/srv/kto/main.db",
         "sqlite:/srv/kto/main.db"},
        {"SQLite:/srv/kto/main.db", Kind::Sqlite, KTO_OK, "/srv/kto/main.db",
         "sqlite:/srv/kto/main.db"},
        {"  sqlite : lhc.db", Kind::Sqlite, KTO_OK, "/base/lhc.db", "sqlite:/base/lhc.db"},
        {"sqlite:../other/./x.db", Kind::Sqlite, KTO_OK, "/other/x.db", "sqlite:/other/x.db"},
        {"sqlite:/a/b\x01\n\xFF.db", Kind::Sqlite, KTO_OK, nullptr,
         "sqlite:/a/b\\x01\\x0A\\xFF.db"},
        {"postgresql:host=db dbname=directory user=reader", Kind::Postgres, KTO_OK,
         "host=db dbname=directory user=reader", "postgresql:host=db dbname=directory"},
        {"PostgreSQL:host=db dbname=directory", Kind::Postgres, KTO_OK, "host=db dbname=directory",
         "postgresql:host=db dbname=directory"},
        {"postgres:service=directory", Kind::Postgres, KTO_OK, "service=directory",
         "postgresql:service=directory"},
        {"postgresql :host=db", Kind::Postgres, KTO_OK, "host=db", "postgresql:host=db"},
        {"POSTGRES://reader@db:5433/directory", Kind::Postgres, KTO_OK,
         "postgresql://reader@db:5433/directory", "postgresql:host=db port=5433 dbname=directory"},
        {"postgresql:Postgresql://db/directory", Kind::Postgres, KTO_OK,
         "postgresql://db/directory", "postgresql:host=db dbname=directory"},
        // A password, however it is written, is refused before anything else is looked at.
        {"PostgreSQL:host=db dbname=directory password=secret", Kind::Postgres,
         KTO_E_CREDENTIALS_IN_LOCATION, "", "postgresql:host=db dbname=directory"},
        {"postgres:host=db password = 'my secret'", Kind::Postgres, KTO_E_CREDENTIALS_IN_LOCATION,
         "", "postgresql:host=db"},
        {"postgresql :host=db PASSWORD=secret", Kind::Postgres, KTO_E_CREDENTIALS_IN_LOCATION, "",
         "postgresql:(a location libpq cannot read)"},
        {"postgres://reader:secret@db/directory", Kind::Postgres, KTO_E_CREDENTIALS_IN_LOCATION, "",
         "postgresql:host=db dbname=directory"},
        {"postgresql:postgresql://db/directory?pass%77ord=secret", Kind::Postgres,
         KTO_E_CREDENTIALS_IN_LOCATION, "", "postgresql:host=db dbname=directory"},
        {"postgresq:host=db password=secret", Kind::Unknown, KTO_E_CREDENTIALS_IN_LOCATION, "",
         "(a location that holds a password, not shown)"},
        {"mysql://reader:secret@db/directory", Kind::Unknown, KTO_E_CREDENTIALS_IN_LOCATION, "",
         "(a location that holds a password, not shown)"},
        {"sqlite:/srv/password=secret.db", Kind::Sqlite, KTO_E_CREDENTIALS_IN_LOCATION, "",
         "sqlite:(a path that holds a password, not shown)"},
        // Other schemes are named when they are plain words, and their target never.
        {"ldap://central/secret", Kind::Unknown, KTO_E_UNSUPPORTED, "",
         "ldap:(unknown location scheme)"},
        {"my store:secret", Kind::Unknown, KTO_E_UNSUPPORTED, "", "(unknown location scheme)"},
        {"", Kind::None, KTO_E_BAD_ARGUMENT, "", "(not a location)"},
        {"secret.db", Kind::None, KTO_E_BAD_ARGUMENT, "", "(not a location)"},
        {":secret.db", Kind::None, KTO_E_BAD_ARGUMENT, "", "(not a location)"},
        {"sqlite:", Kind::Sqlite, KTO_E_BAD_ARGUMENT, "", "(not a location)"},
    };
    for (const Case& c : cases) {
        const kto::StoreLocation location = kto::StoreLocation::parse(c.text, "/base");
        EXPECT_EQ(location.kind(), c.kind) << c.text;
        EXPECT_EQ(location.status(), c.status) << c.text;
        if (c.target != nullptr) {
            EXPECT_EQ(location.target(), c.target) << c.text;
        }
        EXPECT_EQ(location.shown(), c.shown) << c.text;
        EXPECT_EQ(location.shown().find("secret"), std::string::npos) << c.text;
    }
}

TEST(StoreLocation, AToolTakesAnythingButAKnownSchemeForAFileName) {
    const std::string here = std::filesystem::current_path().string();
    const Case cases[] = {
        {"main.db", Kind::Sqlite, KTO_OK, "main.db", "main.db"},
        {"file:x.db", Kind::Sqlite, KTO_OK, "file:x.db", "file:x.db"},
        {"postgresq:host=db", Kind::Sqlite, KTO_OK, "postgresq:host=db", "postgresq:host=db"},
        {"sqlite:x.db", Kind::Sqlite, KTO_OK, nullptr, nullptr},
        {"Postgres:host=db", Kind::Postgres, KTO_OK, "host=db", "postgresql:host=db"},
        {"PostgreSQL:host=db password=secret", Kind::Postgres, KTO_E_CREDENTIALS_IN_LOCATION, "",
         "postgresql:host=db"},
        {"password=secret.db", Kind::None, KTO_E_CREDENTIALS_IN_LOCATION, "",
         "(a location that holds a password, not shown)"},
        {"sqlite:", Kind::Sqlite, KTO_E_BAD_ARGUMENT, "", "(not a location)"},
        {"", Kind::None, KTO_E_BAD_ARGUMENT, "", "(not a location)"},
    };
    for (const Case& c : cases) {
        const kto::StoreLocation location = kto::StoreLocation::ofToolArgument(c.text);
        EXPECT_EQ(location.kind(), c.kind) << c.text;
        EXPECT_EQ(location.status(), c.status) << c.text;
        const std::string target = c.target ? c.target : here + "/x.db";
        EXPECT_EQ(location.target(), target) << c.text;
        EXPECT_EQ(location.shown(), c.shown ? c.shown : "sqlite:" + target) << c.text;
    }
}

// Every way a location reaches the library refuses a password and never repeats it.
TEST(StoreLocation, APasswordIsRefusedUnreadWhereverTheLocationComesFrom) {
    kto::testing::TempDir dir;
    for (const char* location :
         {"PostgreSQL:host=/nowhere password=hunter2", "postgres:host=/nowhere password=hunter2",
          "postgresql :host=/nowhere password=hunter2", "postgres://reader:hunter2@nowhere/kto",
          "Sqlite:/srv/password=hunter2.db"}) {
        EXPECT_EQ(KTO_SetDataSourceLocation(nullptr, location), KTO_E_CREDENTIALS_IN_LOCATION)
            << location;
        kto::testing::LocationSources sources(dir, location);
        KTO_PS_Directory directory;
        EXPECT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_E_CREDENTIALS_IN_LOCATION)
            << location;
        KTO_DataSourceState state;
        EXPECT_EQ(KTO_GetDataSourceState(nullptr, state), KTO_OK);
        EXPECT_EQ(state.lastOpen, KTO_E_CREDENTIALS_IN_LOCATION);
        EXPECT_FALSE(state.location.empty());
        EXPECT_EQ(state.location.find("hunter2"), std::string::npos) << state.location;
    }
}

} // namespace
