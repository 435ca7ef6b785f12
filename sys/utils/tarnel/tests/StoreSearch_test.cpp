/*
 * Fills a small store with values of several types and checks what a search finds in it and how
 * the results are written. The fixture's search() takes a query the whole way:
 * SearchFilter::Parse() turns the text into a filter, RunStoreSearch() walks the store with it,
 * the rows go into a MemoryListControl, and its columns are joined into one line that a table of
 * cases can compare. The error texts of bad filters need no store and are tested alone. The last
 * test writes the rows of a list as text, CSV and JSON.
 */
#include "KtoDirect.h"
#include "KtoText.h"
#include "MemoryListControl.h"
#include "StoreSearch.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

// Gives the `width` lowest bytes of the value, lowest first, and drops the rest: 8080 is 0x1F90,
// so width 2 gives 90 1F, the bytes that the query (Port:hex=901f) looks for. The width must not
// pass 8, since a shift by 64 bits or more is undefined.
kto::Bytes littleEndian(std::uint64_t value, std::size_t width) {
    kto::Bytes bytes;
    for (std::size_t i = 0; i < width; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// A few entries with a value of each kind of type, names with a '/', parentheses and a '*', and
// names alike but for case.
class StoreSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoreBuilder(dir_ / "main.db")
            .entry("Servers", "CLASS-Container", 1, 1)
            .text("Description", "All servers of the farm")
            .entry("Servers/North", "CLASS-Neighborhood", 16, 0x10)
            .text("Region", "North wing", 23)
            .entry("Servers/North/SRV01", "CLASS-Server", 17, 0xB00000001)
            .text("KTOSrvBrowserName", "north-srv01")
            .u64("ATTRIBUTE-uid", 0x100)
            .attribute("Port", 11, {littleEndian(8080, 2)})
            .attribute("Delta", 14, {littleEndian(0xFFFB, 2)}) // -5
            .attribute("Blob", 1, {{0x0a, 0x0b}, {0xff}})
            .entry("Servers/North/srv02", "CLASS-Server", 17, 0xB00000002)
            .text("KTOSrvBrowserName", "NORTH-SRV02")
            .attribute("Level", 10, {littleEndian(3, 1)})
            .attribute("Delta", 14, {littleEndian(7, 2)})
            .attribute("Empty", 7, {})
            .entry("Servers/South", "CLASS-Neighborhood", 16, 0x11)
            .entry("Servers/South/a\\/b (1)", "CLASS-Folder", 2, 0x20)
            .entry("Servers/South/Star*Name", "CLASS-Folder", 2, 0x21)
            .entry("Other", "CLASS-Folder", 3, 0x30)
            .text("Description", "North of nowhere")
            .write();
        // The order matters: the file is written first, then the sources are made for it, and only
        // then is the directory opened through them.
        sources_ = std::make_unique<DataSources>(dir_, dir_ / "main.db");
        ASSERT_GE(directory_.OpenDataSource(nullptr, 0, 0), 0);
    }

    // The DNs found, sorted as the list sorts them, each with its match after '=' when it has
    // one, joined by "; ".
    std::string search(const std::string& query, const std::string& base = {},
                       tarnel::SearchScope scope = tarnel::SearchScope::Sub) {
        std::string error;
        const tarnel::SearchFilter filter = tarnel::SearchFilter::Parse(kto::toUtf16(query), error);
        EXPECT_TRUE(filter.valid()) << query << ": " << error;
        tarnel::SearchRequest request;
        request.base = kto::toUtf16(base);
        request.scope = scope;
        tarnel::ListWalk found = tarnel::RunStoreSearch(filter, request, directory_);
        // An incomplete walk could give a shorter list that looks like a plain lack of matches, so
        // the end is checked before the rows are.
        EXPECT_EQ(found.end, tarnel::WalkEnd::Whole) << query;
        tarnel::MemoryListControl list;
        // The list does the sorting, so the rows are read back from it: the DN from column 0, and
        // the class and the match from column 1, where they stand together.
        list.insertRows(std::move(found.rows));
        std::string rows;
        for (int row = 0; row < list.rowCount(); ++row) {
            const auto [className, match] = tarnel::SplitSearchColumns(list.columnText(row, 1));
            rows += (rows.empty() ? "" : "; ") + kto::toUtf8(list.columnText(row, 0));
            if (!match.empty()) {
                rows += " [" + kto::toUtf8(match) + "]";
            }
        }
        return rows;
    }

    TempDir dir_;
    std::unique_ptr<DataSources> sources_;
    KTO_PS_Directory directory_;
};

TEST_F(StoreSearchTest, EachOperatorFieldAndTypeMatchesAsTheLanguageSays) {
    struct Case {
        const char* query;
        const char* rows;
    };
    // Some cases traced: SRV01 is found by its name and shows no match, while srv02 shows the
    // attribute that matched. A name is compared in its plain form, a/b (1), but a DN in its
    // escaped form, so that query escapes the backslash. Delta holds FFFB, 65531 - 65536 = -5 as a
    // signed number, and is shown widened to 0xFFFFFFFB. Blob has two values: ":hex=" needs a
    // whole one, so 0a finds nothing, while f* meets the second, ff.
    const Case cases[] = {
        // Plain words: the name contains each word, in any case.
        {"srv", "Servers/North/SRV01; Servers/North/srv02"},
        {"SRV 02", "Servers/North/srv02"},
        {"star*name", "Servers/South/Star*Name"},
        {"b (1", "Servers/South/a\\/b (1)"},
        // Wildcards at both ends, in the middle, and none (the whole name, in any case).
        {"(name=srv*)", "Servers/North/SRV01; Servers/North/srv02"},
        {"(name=*01)", "Servers/North/SRV01"},
        {"(name=s*v*2)", "Servers/North/srv02"},
        {"(name=north)", "Servers/North"},
        {"(name=*)", "Other; Servers; Servers/North; Servers/North/SRV01; Servers/North/srv02; "
                     "Servers/South; Servers/South/a\\/b (1); Servers/South/Star*Name"},
        // Escapes: a '*', a '/' and parentheses in a name.
        {"(name=Star\\*Name)", "Servers/South/Star*Name"},
        {"(name=Star\\2aName)", "Servers/South/Star*Name"},
        {"(name=a/b \\(1\\))", "Servers/South/a\\/b (1)"},
        {"(dn=*a\\\\/b*)", "Servers/South/a\\/b (1)"},
        // The entry's own fields.
        {"(class=class-server)", "Servers/North/SRV01; Servers/North/srv02"},
        {"(tag>=17)", "Servers/North/SRV01; Servers/North/srv02"},
        {"(&(tag<=2)(key>=0x21))", "Servers/South/Star*Name"},
        {"(key=0xB00000002)", "Servers/North/srv02"},
        {"(dn=Servers/South*)", "Servers/South; Servers/South/a\\/b (1); Servers/South/Star*Name"},
        // &, | and !, nested.
        {"(&(class=CLASS-Server)(|(name=*01)(KTOSrvBrowserName=*srv02)))",
         "Servers/North/SRV01; Servers/North/srv02 [KTOSrvBrowserName=NORTH-SRV02]"},
        {"(&(class=CLASS-Folder)(!(name=Star*)))", "Other; Servers/South/a\\/b (1)"},
        // Text types 7 and 23, case-insensitive, with the value that matched as the tree shows it.
        {"(Description=*north*)", "Other [Description=North of nowhere]"},
        {"(Region=NORTH WING)", "Servers/North [Region=North wing]"},
        {"(KTOSrvBrowserName>=NORTH-SRV02)", "Servers/North/srv02 [KTOSrvBrowserName=NORTH-SRV02]"},
        // Presence, of an attribute with values and of one without.
        {"(ATTRIBUTE-uid=*)", "Servers/North/SRV01 [ATTRIBUTE-uid=0x0000000000000100]"},
        {"(Empty=*)", "Servers/North/srv02 [Empty]"},
        // Numbers: decimal and hex, unsigned and signed, widths 1, 2 and 8.
        {"(ATTRIBUTE-uid=256)", "Servers/North/SRV01 [ATTRIBUTE-uid=0x0000000000000100]"},
        {"(Port=0x1f90)", "Servers/North/SRV01 [Port=0x1F90]"},
        {"(Level<=3)", "Servers/North/srv02 [Level=0x03]"},
        {"(Delta<=-1)", "Servers/North/SRV01 [Delta=0xFFFFFFFB]"},
        {"(Delta>=-5)",
         "Servers/North/SRV01 [Delta=0xFFFFFFFB]; Servers/North/srv02 [Delta=0x0007]"},
        {"(Delta=65531)", ""}, // the signed type's bits are not its number
        // Bytes: exact, of any type; other types by their hex digits.
        {"(Blob:hex=0A0b)", "Servers/North/SRV01 [Blob=[2] a b ]"},
        {"(Blob:hex=0a)", ""},
        {"(Port:hex=901f)", "Servers/North/SRV01 [Port=0x1F90]"},
        {"(Blob=f*)", "Servers/North/SRV01 [Blob=[1] ff ]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search(c.query), c.rows) << c.query;
    }
    // The find bar's "Search the store": what was typed, its wildcards and parentheses literal.
    EXPECT_EQ(search(kto::toUtf8(tarnel::NameContainsFilter(u"*n"))), "Servers/South/Star*Name");
    // The parenthesis would otherwise end the filter early. NameContainsFilter gives query text,
    // not a parsed filter, so search() parses it like any typed query.
    EXPECT_EQ(search(kto::toUtf8(tarnel::NameContainsFilter(u"b (1)"))), "Servers/South/a\\/b (1)");
    // As a wildcard, t*n would find Star*Name, which has a t and later an N. Taken literally, no
    // name contains it.
    EXPECT_EQ(search(kto::toUtf8(tarnel::NameContainsFilter(u"t*n"))), "");
}

TEST_F(StoreSearchTest, TheScopeTakesTheBaseAloneItsLevelOrItsSubtree) {
    EXPECT_EQ(search("(name=*)", "Servers/North", tarnel::SearchScope::Base), "Servers/North");
    EXPECT_EQ(search("(name=*)", "Servers/North", tarnel::SearchScope::One),
              "Servers/North/SRV01; Servers/North/srv02");
    // A subtree search includes its base, which is the one row here. The two servers below are not
    // found: plain words look at an entry's own name, not at its DN or at a value such as
    // north-srv01.
    EXPECT_EQ(search("north", "Servers/North", tarnel::SearchScope::Sub), "Servers/North");
    EXPECT_EQ(search("(name=*)", "", tarnel::SearchScope::One), "Other; Servers");
    EXPECT_EQ(search("b", "Servers/South/a\\/b (1)", tarnel::SearchScope::Base),
              "Servers/South/a\\/b (1)");

    // Done without search(), which expects a whole walk. A base that does not exist gives an
    // incomplete one with the reason in `failure`, so it can be told from a search that found
    // nothing.
    std::string error;
    const tarnel::SearchFilter filter = tarnel::SearchFilter::Parse(u"x", error);
    tarnel::SearchRequest request;
    request.base = u"Servers/Nowhere";
    const tarnel::ListWalk found = tarnel::RunStoreSearch(filter, request, directory_);
    EXPECT_EQ(found.end, tarnel::WalkEnd::Incomplete);
    EXPECT_EQ(found.failure, KTO_E_NO_ENTRY);
}

TEST(SearchFilter, EachKindOfBadFilterSaysWhereAndMatchesNothing) {
    struct Case {
        const char16_t* query;
        const char* error;
    };
    // Columns count from 1 and may lie one past the end: three spaces fail at column 4, where a
    // filter should have begun. The column is not in each case that of the odd character: in
    // (tag>=1*) it is 7, where the value starts, while in (na*me=a) it is 4, the '*' itself.
    const Case cases[] = {
        {u"", "filter: expected a filter at column 1"},
        {u"   ", "filter: expected a filter at column 4"},
        {u"(&(class=CLASS-Server)(name=*SRV*)", "filter: expected ')' at column 35"},
        {u"(name=a))", "filter: unexpected text after the filter at column 9"},
        {u"(=a)", "filter: expected an attribute name at column 2"},
        {u"(name~=a)", "filter: expected '=', '>=', '<=' or ':hex=' at column 6"},
        {u"(name)", "filter: expected '=', '>=', '<=' or ':hex=' at column 6"},
        {u"(&)", "filter: expected '(' at column 3"},
        {u"(!(a=1)(b=2))", "filter: expected ')' at column 8"},
        {u"(tag=seven)", "filter: expected a number at column 6"},
        {u"(key>=0xZZ)", "filter: expected a number at column 7"},
        {u"(Blob:hex=0g)", "filter: expected a hex digit at column 12"},
        {u"(Blob:hex=abc)", "filter: expected pairs of hex digits at column 13"},
        {u"(name:hex=00)", "filter: ':hex=' needs an attribute of the entry at column 6"},
        {u"(tag>=1*)", "filter: '*' goes with '=' only at column 7"},
        {u"(na*me=a)", "filter: '*' in an attribute name at column 4"},
        {u"(name=a\\", "filter: expected a character after '\\' at column 8"},
        {u"(Desc\\00ription=a)", "filter: a NUL in an attribute name at column 9"},
    };
    for (const Case& c : cases) {
        std::string error;
        const tarnel::SearchFilter filter = tarnel::SearchFilter::Parse(c.query, error);
        EXPECT_FALSE(filter.valid()) << kto::toUtf8(c.query);
        EXPECT_EQ(error, c.error) << kto::toUtf8(c.query);
    }
    // Nesting deep enough to exhaust a stack is refused, not followed.
    std::u16string deep;
    // 100000 rounds give 200000 characters of opened negations that are not closed.
    for (int i = 0; i < 100000; ++i) {
        deep += u"(!";
    }
    std::string error;
    EXPECT_FALSE(tarnel::SearchFilter::Parse(deep, error).valid());
    // Only the start of the text is checked, so the depth at which the parser gives up is free to
    // change.
    EXPECT_EQ(error.rfind("filter: nested too deep at column ", 0), 0u) << error;
}

TEST_F(StoreSearchTest, RowsWriteAsTextCsvAndJsonInTheListsOrder) {
    std::string error;
    const tarnel::SearchFilter filter =
        tarnel::SearchFilter::Parse(u"(|(name=srv02)(Description=*north*))", error);
    // A default request starts at the top and takes the subtree, as it reaches srv02 on the third
    // level. srv02 is found by name and has no match to show, while Other is found by its
    // Description, so the writers get a row of either sort.
    tarnel::ListWalk found = tarnel::RunStoreSearch(filter, {}, directory_);
    tarnel::MemoryListControl list;
    list.insertRows(std::move(found.rows));
    std::ostringstream text, csv, json;
    tarnel::WriteSearchRows(text, list, tarnel::SearchRowsFormat::Text);
    tarnel::WriteSearchRows(csv, list, tarnel::SearchRowsFormat::Csv);
    tarnel::WriteSearchRows(json, list, tarnel::SearchRowsFormat::Json);
    // The match column stays when it is empty: srv02's line ends in a tab before the newline, and
    // its CSV line in a comma, so a reader can count on three fields.
    EXPECT_EQ(text.str(), "Other\tCLASS-Folder\tDescription=North of nowhere\n"
                          "Servers/North/srv02\tCLASS-Server\t\n");
    // CSV differs from the text form in its header line and in ending lines with CR and LF.
    EXPECT_EQ(csv.str(), "Full DN Path,Class,Match\r\n"
                         "Other,CLASS-Folder,Description=North of nowhere\r\n"
                         "Servers/North/srv02,CLASS-Server,\r\n");
    EXPECT_NE(json.str().find("\"dn\": \"Servers/North/srv02\""), std::string::npos) << json.str();
}

} // namespace
