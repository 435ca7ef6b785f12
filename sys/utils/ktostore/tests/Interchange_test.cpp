/*
 * Takes stores through the line-based JSON form and back, comparing text and bytes, and feeds the
 * importer input it must refuse. Whole stores go through importStore and exportStore, single lines
 * through parseEntryLine and formatEntryLine without a store. readStore and checkStore look at the
 * stored data itself, so a mistake that import and export share can still show. The tests of
 * refusal also look at the files: a failed import must add none and leave an existing store as it
 * was. The tests share no state, and those that need files make their own temporary folder.
 */
#include "Interchange.h"
#include "KtoStoreTool.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using kto::testing::TempDir;

namespace {

// Reads in binary so that comparisons are of exact bytes. A file that cannot be opened gives an
// empty string, not an error.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string exported(const std::filesystem::path& store) {
    std::ostringstream out;
    ktostore::exportStore(store, out);
    return out.str();
}

TEST(Interchange, ExportOfImportReproducesTheDemoStoresExactly) {
    for (const char* name : {"main.jsonl", "lhc.jsonl"}) {
        TempDir dir;
        // The samples have to be in the exporter's own form to come back unchanged. A value
        // written as {"u16":"0x1234"}, for example, would return as {"u16":4660} and fail the
        // comparison.
        const std::string source = readAll(std::filesystem::path(SAMPLE_DIR) / name);
        std::istringstream in(source);
        ktostore::importStore(in, dir / "store.db", false);
        EXPECT_EQ(exported(dir / "store.db"), source) << name;
        EXPECT_TRUE(kto::tool::checkStore((dir / "store.db").string()).empty()) << name;
    }
}

TEST(Interchange, ValueFormsGiveTheirExactBytesAndExportPicksTheReadableOne) {
    // The type decides the readable form on export, whatever form the value was written in.
    struct Case {
        const char* value;
        int type;
        kto::Bytes bytes;
        const char* exportedAs;
    };
    // Integers are stored little-endian, so 0x1234 becomes the bytes 34 12 and is exported as
    // 4660. The signed form reads 0x8000 as -32768. Text is UTF-16 with a closing NUL, six bytes
    // for the two letters of the first case. Under type 6 a u16 gives two bytes where that type's
    // form has four, so only hex can render it exactly.
    const Case cases[] = {
        {R"({"text":"Aé"})", 7, {0x41, 0, 0xE9, 0, 0, 0}, R"({"text":"Aé"})"},
        {R"({"text":""})", 23, {0, 0}, R"({"text":""})"},
        {R"({"u8":255})", 10, {0xFF}, R"({"u8":255})"},
        {R"({"u16":"0x1234"})", 11, {0x34, 0x12}, R"({"u16":4660})"},
        {R"({"u32":1})", 6, {1, 0, 0, 0}, R"({"u32":1})"},
        {R"({"u64":"0x100"})", 5, {0, 1, 0, 0, 0, 0, 0, 0}, R"({"u64":"0x100"})"},
        {R"({"u64":18446744073709551615})", 20, kto::Bytes(8, 0xFF),
         R"({"u64":"0xFFFFFFFFFFFFFFFF"})"},
        {R"({"i8":-128})", 13, {0x80}, R"({"i8":-128})"},
        {R"({"i16":"0x8000"})", 14, {0, 0x80}, R"({"i16":-32768})"},
        {R"({"hex":"0100ff0a"})", 8, {1, 0, 0xFF, 0x0A}, R"({"hex":"0100ff0a"})"},
        // Bytes that are not exactly the type's form export as hex.
        {R"({"u16":1})", 6, {1, 0}, R"({"hex":"0100"})"},
        {R"({"hex":"4100"})", 7, {0x41, 0}, R"({"hex":"4100"})"},
        {R"({"hex":"410000004200"})", 7, {0x41, 0, 0, 0, 0x42, 0}, R"({"hex":"410000004200"})"},
        {R"({"hex":"410042"})", 7, {0x41, 0, 0x42}, R"({"hex":"410042"})"},
    };
    for (const Case& c : cases) {
        // Wraps the value in the smallest entry that can carry it. It is pasted in as raw JSON, so
        // each case has to supply a complete object.
        const std::string line = std::string(R"({"dn":"E","class":"C","tag":0,"key":0,)") +
                                 R"("attributes":[{"name":"A","type":)" + std::to_string(c.type) +
                                 R"(,"values":[)" + c.value + "]}]}";
        const auto entry = ktostore::parseEntryLine(line);
        // Asserted before indexing, since reading an element of an empty vector is undefined.
        ASSERT_EQ(entry.attributes.size(), 1u);
        ASSERT_EQ(entry.attributes[0].values.size(), 1u);
        EXPECT_EQ(entry.attributes[0].values[0], c.bytes) << c.value;
        const std::string formatted = ktostore::formatEntryLine(entry);
        // The closing bracket is part of the search, so the expected form must be the whole list
        // and not just its beginning.
        EXPECT_NE(formatted.find(std::string("\"values\":[") + c.exportedAs + "]"),
                  std::string::npos)
            << formatted;
        // The form chosen for export may differ from the one given, so it is parsed again to show
        // that it stands for the same bytes.
        EXPECT_EQ(ktostore::parseEntryLine(formatted).attributes[0].values[0], c.bytes);
    }
}

// Every value's bytes as the store holds them, in order.
std::vector<kto::Bytes> storedValues(const std::filesystem::path& store) {
    std::vector<kto::Bytes> values;
    // EXPECT is used because ASSERT needs a function returning void. After a failed read the
    // caller gets whatever was collected until then, so it should check the count.
    EXPECT_EQ(kto::tool::readStore(store.string(),
                                   [&](const kto::tool::StoredEntry& entry) {
                                       for (const auto& attribute : entry.attributes) {
                                           values.insert(values.end(), attribute.values.begin(),
                                                         attribute.values.end());
                                       }
                                   }),
              KTO_OK);
    return values;
}

TEST(Interchange, AwkwardTextValuesComeBackByteForByte) {
    struct Case {
        const char* what;
        kto::Bytes bytes;
        bool sound; // a well-formed text value that check passes
    };
    // The bytes 3D D8 00 DE are the units D83D and DE00, a surrogate pair for one character. The
    // other cases split such a pair, drop or misplace the NUL, or break off inside a unit.
    const Case cases[] = {
        {"pair with its NUL", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}, true},
        {"pair without a NUL", {0x3D, 0xD8, 0x00, 0xDE}, false},
        {"lone high surrogate", {0x41, 0, 0x3D, 0xD8, 0, 0}, false},
        {"lone low surrogate", {0x00, 0xDE, 0, 0}, false},
        {"high surrogate last", {0x41, 0, 0x3D, 0xD8}, false},
        {"embedded NUL", {0x41, 0, 0, 0, 0x42, 0, 0, 0}, false},
        {"odd length", {0x41, 0, 0}, false},
        {"byte after the NUL", {0x41, 0, 0, 0, 0xFF}, false},
        {"empty", {}, false},
    };
    TempDir dir;
    kto::testing::StoreBuilder builder(dir / "a.db");
    for (const Case& c : cases) {
        // The same bytes go under both text types, so case i is found again at positions 2i and 2i
        // + 1 of the values read back.
        builder.entry(c.what).attribute("Text", 7, {c.bytes}).attribute("Other", 23, {c.bytes});
    }
    builder.write();

    const std::string first = exported(dir / "a.db");
    std::istringstream in(first);
    ktostore::importStore(in, dir / "b.db", false);
    const std::vector<kto::Bytes> values = storedValues(dir / "b.db");
    ASSERT_EQ(values.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(values[2 * i], cases[i].bytes) << cases[i].what;
        EXPECT_EQ(values[2 * i + 1], cases[i].bytes) << cases[i].what;
    }
    // A second export equal to the first shows that names, types and order survive too, not only
    // the values.
    EXPECT_EQ(exported(dir / "b.db"), first);

    std::string problems;
    for (const std::string& problem : kto::tool::checkStore((dir / "a.db").string())) {
        problems += problem + "\n";
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Entries are numbered from 1 in the order they were built, so case 0 is looked for as
        // entry 1.
        const std::string entry = "entry " + std::to_string(i + 1) + " attribute \"Text\"";
        // Compares two truths: a problem must be missing for a sound case and present for an
        // unsound one, so a check that reports too much fails as well.
        EXPECT_EQ(problems.find(entry) == std::string::npos, cases[i].sound)
            << cases[i].what << "\n"
            << problems;
    }
}

TEST(Interchange, BadLinesStopTheImportNamingTheLineAndLeaveNoStore) {
    const std::string good = R"({"dn":"A","class":"C","tag":1,"key":"0x10"})";
    struct Case {
        std::string line;
        const char* message;
    };
    // Each message is a fragment to be found in the error. Two cases depend on the good line in
    // front of them: the second entry "A" is a duplicate only because of it, and "Missing/B" fails
    // because no earlier line wrote its parent. The key "12" is refused as a string, while the
    // good line's "0x10" is accepted.
    const Case cases[] = {
        {"{not json", "not valid JSON"},
        {"[1,2]", "must be a JSON object"},
        {R"({"class":"C","tag":1,"key":1})", "missing \"dn\""},
        {R"({"dn":"B","class":7,"tag":1,"key":1})", "\"class\" has the wrong type"},
        {R"({"dn":"B","class":"C","tag":-1,"key":1})", "tag is out of range"},
        {R"({"dn":"B","class":"C","tag":1,"key":"12"})", "key must be a number"},
        {R"({"dn":"Missing/B","class":"C","tag":1,"key":1})", "is not written before it"},
        {R"({"dn":"A","class":"C","tag":1,"key":1})", "duplicate name"},
        {R"({"dn":"A/","class":"C","tag":1,"key":1})", "malformed DN"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":7,"values":[{"u8":256}]}]})",
         "u8 is out of range"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":7,"values":[{"hex":"abc"}]}]})",
         "even number of hex digits"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":7,"values":[{"f32":1}]}]})",
         "unknown value form"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":70000}]})",
         "type is out of range"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":7},{"name":"x","type":8}]})",
         "a second attribute named \"x\""},
        {R"({"dn":"A\u0000B","class":"C","tag":1,"key":1})", "\"dn\" holds a NUL character"},
        {R"({"dn":"B","class":"C\u0000","tag":1,"key":1})", "\"class\" holds a NUL character"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x\u0000y","type":7}]})",
         "\"name\" holds a NUL character"},
        // A misspelt field or one given twice would lose a value without a word.
        {R"({"dn":"B","class":"C","tga":1,"key":1})", "unknown field \"tga\""},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":7,"flags":1}]})",
         "unknown field \"flags\" in an attribute"},
        {R"({"dn":"B","class":"C","tag":1,"tag":2,"key":1})", "\"tag\" is given twice"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":7,"name":"y"}]})",
         "\"name\" is given twice"},
        {R"({"dn":"B","class":"C","tag":1,"key":1,"attributes":[{"name":"x","type":7,"values":[{"u8":1,"u8":2}]}]})",
         "\"u8\" is given twice"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::istringstream in(good + "\n\n" + c.line + "\n" + good + "\n");
        try {
            ktostore::importStore(in, dir / "out.db", false);
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ktostore::InterchangeError& error) {
            const std::string message = error.what();
            // rfind with position 0 matches only at the start of the message.
            EXPECT_EQ(message.rfind("line 3: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
        // Covers temporary files and journals as well as the store.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.line;
    }
}

// Colons, quotes and backslashes inside strings are no keys.
TEST(Interchange, KeysAreToldFromTheTextOfStrings) {
    const auto entry = ktostore::parseEntryLine(
        R"({"dn":"a:b\"c\\","class":"k\\\":","tag":1,"key":1,"attributes":[{"name":"n:","type":7,"values":[{"text":"\":\\"}]}]})");
    // The text ends in an escaped backslash directly before its closing quote. A scan that took
    // that quote for an escaped one would run on into the next field.
    EXPECT_EQ(entry.dn, "a:b\"c\\");
    EXPECT_EQ(entry.className, "k\\\":");
    ASSERT_EQ(entry.attributes.size(), 1u);
    EXPECT_EQ(entry.attributes[0].name, "n:");
}

TEST(Interchange, AWriterThatFailsAfterMakingItsFileLeavesNothing) {
    TempDir dir;
    // The temporary file's path is one the system takes and the database does not (longer than
    // its 512 bytes): the writer fails inside its constructor, once its file is made.
    const auto folder = dir / std::string(250, 'a') / std::string(250, 'b');
    // Each part is 250 characters, within the 255 bytes common file systems allow for one name.
    // Together with the slash they make 501, before the temporary folder's path and the file name
    // are added.
    std::filesystem::create_directories(folder);
    const auto target = folder / "n.db";
    EXPECT_THROW(kto::StoreWriter(target, false), kto::StoreWriteError);
    std::istringstream in(R"({"dn":"A","class":"C","tag":1,"key":1})");
    EXPECT_THROW(ktostore::importStore(in, target, false), kto::StoreWriteError);
    // When a constructor throws, the object's destructor does not run, so the constructor has to
    // remove the file itself.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(Interchange, ImportRefusesToReplaceAStoreUnlessForced) {
    TempDir dir;
    const std::string line = R"({"dn":"A","class":"C","tag":1,"key":1})";
    std::istringstream first(line);
    ktostore::importStore(first, dir / "out.db", false);
    std::istringstream second(line);
    EXPECT_THROW(ktostore::importStore(second, dir / "out.db", false), std::runtime_error);
    // A different entry, so that finding it afterwards shows the store was replaced and not merely
    // left alone.
    std::istringstream forced(R"({"dn":"B","class":"C","tag":1,"key":1})");
    ktostore::importStore(forced, dir / "out.db", true);
    EXPECT_NE(exported(dir / "out.db").find("\"dn\":\"B\""), std::string::npos);
}

// An input without entries is a mistake far more often than a wish for an empty store.
TEST(Interchange, AnInputOfNoEntriesIsRefusedAndAForcedImportKeepsTheStore) {
    TempDir dir;
    const auto store = dir / "out.db";
    std::istringstream first(R"({"dn":"A","class":"C","tag":1,"key":1})");
    ktostore::importStore(first, store, false);
    const std::string before = readAll(store);
    // Spaces, tabs and carriage returns count as blank, so the last input is three blank lines.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no entries (the input is empty)"},
        {"\n", "no entries (line 1 is blank)"},
        {" \t\r\n\n  \n", "no entries (lines 1 to 3 are blank)"},
    };
    for (const auto& [input, message] : cases) {
        std::istringstream in(input);
        try {
            // Forced, so the refusal cannot come from the store being there already. The old store
            // may be given up only once there is something to replace it with.
            ktostore::importStore(in, store, true);
            ADD_FAILURE() << "accepted: \"" << input << '"';
        } catch (const ktostore::InterchangeError& error) {
            EXPECT_STREQ(error.what(), message);
        }
        EXPECT_EQ(readAll(store), before);
        // The first stream has been read to its end, so the second attempt needs its own. This one
        // is unforced and aimed at a new path, which must not come into being.
        std::istringstream again(input);
        EXPECT_THROW(ktostore::importStore(again, dir / "new.db", false),
                     ktostore::InterchangeError);
        EXPECT_FALSE(std::filesystem::exists(dir / "new.db"));
    }
}

} // namespace
