/*
 * Checks that the exports WriteSubtree makes without a tree control match the tree the browser
 * would hold. A seeded random store is written, then the same base and depth go two ways: through
 * FillTree and OnExpanding into an in-memory tree, and through WriteSubtree into a stream. The
 * JSON, CSV and text of the two must be equal character for character. Both ways read through the
 * one directory the fixture opens, after it has written the store file.
 */
#include "KtoDirect.h"
#include "KtoText.h"
#include "MemoryTreeControl.h"
#include "PaneExport.h"
#include "SubtreeExport.h"
#include "TestStore.h"
#include "TreeFill.h"
#include "TreeJson.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using kto::testing::DataSources;
using kto::testing::TempDir;
using tarnel::MemoryTreeControl;
using tarnel::TreeItem;

namespace {

// Entries below random earlier ones, with what makes a tree's order and labels hard: names that
// need escapes, differ only in case, hold a control character or begin with a space; kinds that
// show an attribute in their label; entries without attributes (a placeholder until opened);
// flagged attributes; an entry of more attributes than the store finds without an index; and
// attribute names that sort among the entries below them.
void writeIrregularStore(const std::filesystem::path& file) {
    // The fixed seed gives the same store on each run, so a failing comparison can be reproduced.
    std::mt19937 random(11);
    kto::StoreWriter writer(file, false);
    std::vector<std::int64_t> ids{kto::StoreWriter::kRoot};
    const char* classes[] = {"CLASS-Server", "CLASS-Container", "CLASS-ContextNode"};
    const char* prefixes[] = {"n", "N", "a/b\\c", " lead", "ctl\x01", "zz"};
    const char* attributes[] = {
        "Name", "KTOSrvBrowserName", "ATTRIBUTE-contextNodeID", "n5", "Blob", "zz9"};
    for (int i = 0; i < 300; ++i) {
        // Parents come from the first 40 ids, the root included, so 300 entries crowd onto few
        // parents. For i = 0 the root is the sole choice, and entries from i = 39 on never become
        // a parent.
        const std::int64_t parent = ids[random() % std::min<std::size_t>(ids.size(), 40)];
        // The counter at the end keeps names distinct whichever prefix is drawn.
        const std::string name = prefixes[random() % 6] + std::to_string(i);
        const std::uint64_t kind = random() % 4 == 0 ? 11 : 0;
        const std::int64_t id = writer.addEntry(parent, name, classes[random() % 3],
                                                static_cast<std::uint32_t>(i), kind << 32);
        ids.push_back(id);
        // Entry 7 gets 40 attributes: the six listed names, then Wide6 to Wide39. The others draw
        // 0 to 6, and a draw of 0 leaves the entry without attributes.
        const int count = i == 7 ? 40 : static_cast<int>(random() % 7);
        for (int a = 0; a < count; ++a) {
            const std::string attribute = a < 6 ? attributes[a] : "Wide" + std::to_string(a);
            std::vector<kto::Bytes> values(random() % 3);
            for (kto::Bytes& value : values) {
                value = kto::utf16Value("v" + std::to_string(random() % 50));
            }
            writer.addAttribute(id, attribute, static_cast<std::uint16_t>(5 + random() % 3),
                                static_cast<std::uint16_t>(random() % 5 == 0), values);
        }
    }
    writer.commit();
}

// The tree below `base` as the window fills it, with every entry above `depth` opened in the
// tree's order, as a person clicking down it would.
void fillAndOpen(MemoryTreeControl& tree, tarnel::FillContext& context, std::u16string_view base,
                 int depth) {
    tarnel::FillTree(tree.root(), base, tree, context);
    // A stack with one element per level being walked: the item to visit next there, and the
    // level's number. An empty item means that level is done.
    std::vector<std::pair<TreeItem, int>> next{{tree.firstChild(tree.root()), 1}};
    while (!next.empty()) {
        const auto [item, level] = next.back();
        if (!item) {
            next.pop_back();
            continue;
        }
        // Move this level on before its children are pushed, because next.back() then refers to
        // the child level. item and level are copies, so growth of the vector does not disturb
        // them.
        next.back().first = tree.nextSibling(item);
        const tarnel::NodeRecord* record = tree.itemData(item);
        // With depth 2, entries at level 1 are opened and those at level 2 stay unfilled.
        // Attribute and value nodes are not EntryUnfilled and are passed over.
        if (level < depth && record && record->state == tarnel::NodeState::EntryUnfilled) {
            tarnel::OnExpanding(item, tree, context);
            // Read the first child after the expansion, which replaces the placeholder and sorts
            // the children.
            next.emplace_back(tree.firstChild(item), level + 1);
        }
    }
}

// Walks the tree in preorder and writes one label per line, indented two spaces per level;
// placeholders get a line like any other node.
std::string textOf(const MemoryTreeControl& tree) {
    std::string text;
    std::vector<std::pair<TreeItem, std::size_t>> next{{tree.firstChild(tree.root()), 0}};
    while (!next.empty()) {
        const auto [item, level] = next.back();
        if (!item) {
            next.pop_back();
            continue;
        }
        next.back().first = tree.nextSibling(item);
        text += std::string(2 * level, ' ') + kto::toUtf8(tree.labelView(item)) + "\n";
        next.emplace_back(tree.firstChild(item), level + 1);
    }
    return text;
}

std::string subtree(KTO_PS_Directory& directory, std::u16string_view base, int depth,
                    tarnel::ExportFormat format, std::size_t& written) {
    std::ostringstream out;
    const tarnel::SubtreeExportResult result =
        tarnel::WriteSubtree(out, directory, base, depth, format);
    EXPECT_EQ(result.status, KTO_OK);
    written = result.written;
    return out.str();
}

// sources gets the store's path before the file exists, so SetUp must write the file before it
// opens the directory. Members are destroyed in reverse order: the directory goes before the
// sources and the temporary folder.
class SubtreeExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeIrregularStore(dir / "main.db");
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    }
    TempDir dir;
    DataSources sources{dir, dir / "main.db"};
    KTO_PS_Directory directory;
};

TEST_F(SubtreeExportTest, TheSubtreeReadFromTheStoreIsTheTreeTheWindowWouldShowOpened) {
    std::u16string deepBase; // a top entry with entries below it
    {
        MemoryTreeControl tree;
        tarnel::FillContext context{directory};
        fillAndOpen(tree, context, u"", 2);
        // Stops at the first top entry that has an entry among its children; children that are
        // attributes are not EntryUnfilled and do not count.
        for (TreeItem top = tree.firstChild(tree.root()); top && deepBase.empty();
             top = tree.nextSibling(top)) {
            for (TreeItem child = tree.firstChild(top); child; child = tree.nextSibling(child)) {
                const tarnel::NodeRecord* record = tree.itemData(child);
                if (record && record->state == tarnel::NodeState::EntryUnfilled) {
                    deepBase = tree.itemData(top)->dn();
                    break;
                }
            }
        }
    }
    // An empty deepBase would merely repeat the whole-tree case in the loop below.
    ASSERT_FALSE(deepBase.empty());
    for (const std::u16string& base : {std::u16string(), deepBase}) {
        for (const int depth : {1, 2, 3, tarnel::kAllLevels}) {
            SCOPED_TRACE(kto::toUtf8(base) + " to depth " + std::to_string(depth));
            MemoryTreeControl tree;
            tarnel::FillContext context{directory};
            fillAndOpen(tree, context, base, depth);
            ASSERT_EQ(context.failure, KTO_OK);
            std::ostringstream json;
            ASSERT_EQ(tarnel::StreamTreeJson(json, tree, directory, base).status, KTO_OK);
            std::ostringstream csv;
            tarnel::WriteTreeCsv(csv, tree);
            std::size_t written = 0;
            EXPECT_EQ(subtree(directory, base, depth, tarnel::ExportFormat::Json, written),
                      json.str());
            // The count covers each node of the tree, not just entries: attributes, values and
            // placeholders too. It must be compared here, as the next call overwrites it.
            EXPECT_EQ(written, tree.size());
            EXPECT_EQ(subtree(directory, base, depth, tarnel::ExportFormat::Csv, written),
                      csv.str());
            EXPECT_EQ(subtree(directory, base, depth, tarnel::ExportFormat::Text, written),
                      textOf(tree));
        }
    }
}

TEST_F(SubtreeExportTest, ABaseThatNamesNoEntryFailsWithNothingWritten) {
    for (const tarnel::ExportFormat format :
         {tarnel::ExportFormat::Text, tarnel::ExportFormat::Csv, tarnel::ExportFormat::Json}) {
        std::ostringstream out;
        const tarnel::SubtreeExportResult result =
            tarnel::WriteSubtree(out, directory, u"no/such/entry", tarnel::kAllLevels, format);
        EXPECT_LT(result.status, 0);
        EXPECT_EQ(result.written, 0u);
        // Looks for the word from the base's DN instead of demanding empty output, so the fixed
        // text of a format does not fail the test.
        EXPECT_EQ(out.str().find("entry"), std::string::npos) << out.str();
    }
}

} // namespace
