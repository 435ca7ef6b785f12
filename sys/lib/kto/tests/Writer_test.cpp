// What the store writers refuse: the same input, with the same words, in a file and in
// PostgreSQL.
#include "KtoDirect.h"
#include "KtoText.h"
#include "PgTestServer.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kto::testing::AnyStoreBuilder;
using kto::testing::Backend;
using namespace std::string_literals;

namespace {

// Each test runs once per backend. The PostgreSQL run is skipped in SetUp() when no server is
// configured; gtest does not run the body after that, so a test may use the schema without asking
// first.
class WriterTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres && kto::testing::postgresLocation().empty()) {
            GTEST_SKIP() << kto::testing::kNoServer;
        }
    }
    kto::testing::TempDir dir;
    kto::testing::ScratchSchema schema;
};

INSTANTIATE_TEST_SUITE_P(Backends, WriterTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& test) {
                             return test.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(WriterTest, BadInputIsRefusedInWordsThatNameIt) {
    struct Case {
        const char* what;
        std::function<void(AnyStoreBuilder&)> write;
        std::string message;
    };
    // The s suffix keeps what follows a NUL: "A\0B"s has three characters, where a plain literal
    // turned into a std::string would end after A. In the case of a parent only like one written,
    // A\/B is one name holding a slash, while A/B/C asks for B below A, so the two must not match.
    const Case cases[] = {
        {"the root", [](auto& b) { b.entry(""); }, "malformed DN \"\""},
        {"an empty name", [](auto& b) { b.entry("A").entry("A/"); }, "malformed DN \"A/\""},
        {"a trailing escape", [](auto& b) { b.entry("A\\"); }, "malformed DN \"A\\\""},
        {"a parent not written", [](auto& b) { b.entry("A").entry("B/C"); },
         "the parent of \"B/C\" is not written before it"},
        {"a parent only like one written", [](auto& b) { b.entry("A\\/B").entry("A/B/C"); },
         "the parent of \"A/B/C\" is not written before it"},
        {"a NUL in a name", [](auto& b) { b.entry("A\0B"s); }, "a name holds a NUL character"},
        {"a NUL in a class name", [](auto& b) { b.entry("A", "CLASS\0"s); },
         "a class name holds a NUL character"},
        {"a NUL in an attribute name", [](auto& b) { b.entry("A").attribute("x\0y"s, 7, {}); },
         "an attribute name holds a NUL character"},
        {"a name twice under one parent", [](auto& b) { b.entry("A").entry("A/B").entry("A"); },
         "duplicate name \"A\" under one parent"},
        {"an attribute name twice in one entry",
         [](auto& b) { b.entry("A").text("x", "1").u64("x", 2); },
         "a second attribute named \"x\" in one entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The builder is made outside the try, so a failure to open the store fails the test and
        // is not taken for the refusal. write() is not called: the refusal has to come from the
        // entry or attribute call itself.
        AnyStoreBuilder builder(GetParam(), dir, &schema);
        try {
            c.write(builder);
            ADD_FAILURE() << "accepted";
        } catch (const kto::StoreWriteError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// A parent is found by what its DN names, however the DN spelt it.
TEST_P(WriterTest, AParentIsFoundWhateverItsDnEscapes) {
    AnyStoreBuilder builder(GetParam(), dir, &schema);
    // Unescaped, \B is B, so the third call must find the parent that the second one wrote as A/B.
    // C\/D is one name with a slash in it, and E goes below that.
    builder.entry("\\A").entry("A/B").entry("A/\\B/C\\/D").entry("A/B/C\\/D/E");
    ASSERT_NO_THROW(builder.write());
    // Each entry went below the parent its DN names, however that DN escaped its names.
    const kto::testing::LocationSources sources(dir, builder.location());
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    const auto namesBelow = [&](const char16_t* dn) {
        KTO_DIR_SearchHelper search(directory, 1, dn, 1, u"*", u"*");
        std::uint32_t count = 0;
        std::vector<std::u16string> names;
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this lambda
        // returns the names.
        EXPECT_EQ(search.Search(count), KTO_OK) << kto::toUtf8(dn);
        KTOString name;
        KTO_DIR_Entry entry;
        for (KTO_STATUS rc = search.GetFirstEntry(name, entry); rc == KTO_OK;
             rc = search.GetNextEntry(name, entry)) {
            names.emplace_back(name.view());
        }
        return names;
    };
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(namesBelow(u""), Names{u"A"});
    EXPECT_EQ(namesBelow(u"A"), Names{u"B"});
    // The search gives the bare name C/D; the escape belongs to the DN alone.
    EXPECT_EQ(namesBelow(u"A/B"), Names{u"C/D"});
    EXPECT_EQ(namesBelow(u"A/B/C\\/D"), Names{u"E"});
    // A leaf still answers KTO_OK, with no entry to list.
    EXPECT_EQ(namesBelow(u"A/B/C\\/D/E"), Names{});
}

} // namespace
