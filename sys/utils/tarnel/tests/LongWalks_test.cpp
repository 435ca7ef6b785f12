// Walks over shapes that cost: one entry of many attributes, one level of many entries, a chain
// of many levels. Each walk stops within an entry when told to, reads every row of a deep
// chain, and writes a tree's JSON as the window's export writes it.
#include "JsonOut.h"
#include "KtoText.h"
#include "LabelSort.h"
#include "ListWalk.h"
#include "MemoryTreeControl.h"
#include "PaneExport.h"
#include "StoreCompare.h"
#include "SubtreeStats.h"
#include "TestStore.h"
#include "TreeFill.h"
#include "TreeJson.h"
#include "WalkJob.h"
#include "WalkRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;
using tarnel::MemoryTreeControl;
using tarnel::TreeItem;

namespace {

// More attributes than a walk reads between two looks at its stop flag.
constexpr int kManyAttributes = 6000;

// One server entry "Wide" with `attributes` attributes of one value each, and a small entry
// beside it.
void writeWideEntry(const std::filesystem::path& file, int attributes) {
    // The wide entry gets one attribute more than asked for, its browser name, and the small entry
    // has one of its own. A store written with N therefore holds N + 2 attribute names and as many
    // values.
    kto::StoreWriter writer(file, true);
    const std::int64_t wide = writer.addEntry(kto::StoreWriter::kRoot, "Wide", "CLASS-Server", 1,
                                              kto::testing::keyOfKind(11));
    writer.addAttribute(wide, "KTOSrvBrowserName", 7, 0, {kto::utf16Value("wide")});
    for (int i = 0; i < attributes; ++i) {
        // Starting at 100000 keeps the numbers six digits long, so the names sort as text in the
        // order they were written. Every third attribute gets 1 instead of 0 as its fourth
        // argument, which mixes both kinds.
        writer.addAttribute(wide, "A" + std::to_string(100000 + i), 7, i % 3 == 0 ? 1 : 0,
                            {kto::utf16Value("value " + std::to_string(i))});
    }
    const std::int64_t small =
        writer.addEntry(kto::StoreWriter::kRoot, "Small", "CLASS-Container", 2, 0);
    writer.addAttribute(small, "Name", 7, 0, {kto::utf16Value("small")});
    writer.commit();
}

// A tree control that sets a stop flag once it has taken `after` nodes, as a person pressing Esc
// while a fill reads one entry would.
class StoppingTree final : public tarnel::TreeControl {
public:
    // Only a reference to the flag is kept, so the flag must outlive the tree.
    StoppingTree(std::atomic<bool>& stop, std::size_t after) : stop_(stop), after_(after) {}
    // Hands out the inner tree itself. A node inserted straight into that tree does not pass
    // through insert below and is not counted.
    tarnel::MemoryTreeControl* memoryNodes() override { return &nodes; }

    // This and the other plain overrides pass straight through. Items come from the inner tree, so
    // a TreeItem means the same node in both.
    TreeItem root() const override { return nodes.root(); }
    void setImage(TreeItem item, int image, int selected) override {
        nodes.setImage(item, image, selected);
    }
    bool setItemData(TreeItem item, tarnel::NodeRecord* record) override {
        return nodes.setItemData(item, record);
    }
    tarnel::NodeRecord* itemData(TreeItem item) const override { return nodes.itemData(item); }
    TreeItem firstChild(TreeItem item) const override { return nodes.firstChild(item); }
    TreeItem nextSibling(TreeItem item) const override { return nodes.nextSibling(item); }
    TreeItem selection() const override { return nodes.selection(); }
    TreeItem parent(TreeItem item) const override { return nodes.parent(item); }
    std::u16string label(TreeItem item) const override { return nodes.label(item); }
    int image(TreeItem item) const override { return nodes.image(item); }
    void deleteItem(TreeItem item) override { nodes.deleteItem(item); }
    void deleteAllItems() override { nodes.deleteAllItems(); }
    void sortChildren(TreeItem item) override { nodes.sortChildren(item); }

    MemoryTreeControl nodes;

protected:
    TreeItem insert(std::u16string_view label, TreeItem parent, tarnel::InsertAt where,
                    tarnel::NodeImages images) override {
        // The test is for equality, so the flag is raised once, at node number after_. That node
        // is still inserted, since it is for the fill to notice the flag and stop.
        if (++inserted_ == after_) {
            stop_ = true;
        }
        return nodes.insertItem(label, parent, where, images);
    }
    void beginFill() override {
        // Fills may nest. Only the outermost one opens a scope on the inner tree, and inner ones
        // just raise the depth.
        if (depth_++ == 0) {
            scope_.emplace(nodes);
        }
    }
    void endFill() override {
        // The scope closes when the last open fill ends, so each beginFill needs its endFill, or
        // the inner tree stays in its fill state.
        if (--depth_ == 0) {
            scope_.reset();
        }
    }

private:
    std::atomic<bool>& stop_;
    std::size_t after_;
    std::size_t inserted_ = 0;
    int depth_ = 0;
    // Declared after nodes and so destroyed first: a scope still open at the end never refers to a
    // tree that is gone.
    std::optional<tarnel::FillScope> scope_;
};

class WideEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeWideEntry(store, kManyAttributes);
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    }
    TempDir dir;
    std::filesystem::path store = dir / "wide.db";
    // The same file serves as the main store and as the cache, so a comparison finds no
    // differences and has to read both sides in full.
    DataSources sources{dir, store, store};
    KTO_PS_Directory directory;
};

TEST_F(WideEntryTest, EveryWalkToldToStopEndsWithinTheEntryItIsReading) {
    // Told to stop at the first look: a walk that looks only between entries reads the whole
    // entry, and then the whole store, first.
    const auto stopAtOnce = [](std::size_t) { return false; };
    // The callback answers whether to go on, so false means stop. An empty callback, as in the
    // tests below, lets the walk run to its end.
    const tarnel::SubtreeStats stats = tarnel::CollectSubtreeStats(directory, u"", stopAtOnce);
    EXPECT_EQ(stats.end, tarnel::CompareEnd::Cancelled);
    // Wide alone holds 6001 values, so a count below 6000 shows that the walk broke off inside
    // that entry and not after it.
    EXPECT_LT(stats.values, std::uint64_t{kManyAttributes});

    KTO_PS_Directory cache;
    ASSERT_EQ(cache.OpenDataSource(u"LHCDataSource", 0, 0), KTO_OK);
    const tarnel::CompareResult compared = tarnel::CompareStores(directory, cache, u"", stopAtOnce);
    EXPECT_EQ(compared.end, tarnel::CompareEnd::Cancelled);

    std::atomic<bool> stop{false};
    // The flag goes up at the hundredth node, while the attributes of Wide are still being read.
    StoppingTree tree(stop, 100);
    tarnel::FillContext context{directory};
    context.cancel = &stop;
    // A cancelled fill reports 0, even though nodes had already been inserted when it stopped.
    EXPECT_EQ(tarnel::FillTree(tree.root(), u"", tree, context), 0u);
    EXPECT_TRUE(stop.load());
    // The fill looks at the flag only now and then, so it may take more than 100 nodes. It must
    // still stop short of the whole entry.
    EXPECT_LT(tree.nodes.size(), std::size_t{kManyAttributes});

    // The window's walks, stopped by the flag its Esc sets.
    using Kind = tarnel::WalkJob::Kind;
    for (const Kind kind : {Kind::Statistics, Kind::Compare}) {
        SCOPED_TRACE(static_cast<int>(kind));
        tarnel::WalkJob job;
        job.kind = kind;
        // Set before run, so the result does not depend on timing. The job runs on this thread and
        // can be read as soon as run returns.
        job.cancel = true;
        job.run();
        // Each kind leaves its outcome in its own field, so the kind decides which one to look at.
        EXPECT_EQ(kind == Kind::Statistics ? job.stats.end : job.compared.end,
                  tarnel::CompareEnd::Cancelled);
    }
}

TEST_F(WideEntryTest, TheDetailsPanelListsTheFirstNamesAndSaysHowManyMoreThereAre) {
    const tarnel::SubtreeStats stats = tarnel::CollectSubtreeStats(directory, u"", {});
    ASSERT_EQ(stats.end, tarnel::CompareEnd::Done);
    // The two beyond the 6000 are the browser name of Wide and the Name attribute of Small. The
    // statistics keep every name; only the text below is cut short.
    ASSERT_EQ(stats.attributes.size(), std::size_t{kManyAttributes + 2});
    const std::string text = kto::toUtf8(tarnel::SubtreeStatsText(stats, u""));
    const std::size_t attributes = text.find("\nAttributes (type codes):\n");
    const std::size_t largest = text.find("\nLargest values");
    ASSERT_NE(attributes, std::string::npos);
    ASSERT_NE(largest, std::string::npos);
    // Skips the line break before the heading and stops where the next section begins, so only
    // this section's lines are counted.
    const std::string listed = text.substr(attributes + 1, largest - attributes - 1);
    // The two extra lines are the heading and the closing line that tells how many names were left
    // out.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'),
              std::ptrdiff_t{tarnel::kLinesShownPerList + 2});
    // Here 6002 names less the 1000 shown leave 5002. The literal 1000 must change together with
    // kLinesShownPerList.
    EXPECT_NE(listed.find("\n  ... and " + std::to_string(kManyAttributes + 2 - 1000) +
                          " more (tarnel-dump --stats lists all)\n"),
              std::string::npos)
        << listed.substr(listed.size() - 200);
}

TEST_F(WideEntryTest, AWalkLetGoByItsWindowEndsOnItsOwnAndIsWaitedForAtTheEnd) {
    auto job = std::make_unique<tarnel::WalkJob>();
    job->kind = tarnel::WalkJob::Kind::Statistics;
    // Taken before the pointer is moved away. The job stays where it is when its owner changes, so
    // the thread can go on using this reference.
    tarnel::WalkJob& running = *job;
    std::thread thread([&running] { running.run(); });
    tarnel::LetWalkEnd(std::move(job), std::move(thread)); // told to stop; not waited for here
    // Without this wait the walk could still be reading the store while the fixture takes its
    // files away.
    tarnel::WaitForEndingWalks();
    EXPECT_EQ(tarnel::WalksStillEnding(), 0u);
}

// A tree of the store, as the window shows it after opening the entries `opened`.
void fillAndOpen(MemoryTreeControl& tree, tarnel::FillContext& context,
                 const std::vector<std::u16string>& opened) {
    // Fills the top level. Only top-level entries can be opened below, since the search looks at
    // the root's children alone.
    tarnel::FillTree(tree.root(), u"", tree, context);
    for (const std::u16string& prefix : opened) {
        for (TreeItem item = tree.firstChild(tree.root()); item; item = tree.nextSibling(item)) {
            // Matches by the start of the label, so a prefix without the bracket would open every
            // entry whose name begins that way.
            if (tree.label(item).rfind(prefix, 0) == 0) {
                tarnel::OnExpanding(item, tree, context);
            }
        }
    }
}

// Gives the text that the streamed form is measured against, made from the same tree and
// directory.
std::string exportJson(const MemoryTreeControl& tree, KTO_PS_Directory& directory) {
    std::ostringstream out;
    tarnel::WriteTreeJson(out, tree, directory);
    return out.str();
}

std::string streamedJson(const MemoryTreeControl& tree, KTO_PS_Directory& directory) {
    std::ostringstream out;
    const tarnel::TreeJsonResult result = tarnel::StreamTreeJson(out, tree, directory);
    // EXPECT is used because a fatal gtest check needs a function that returns void, and this one
    // returns the text.
    EXPECT_EQ(result.status, KTO_OK);
    EXPECT_EQ(result.written, tree.size()); // every node but the hidden root
    return out.str();
}

TEST(TreeJson, AnEntryOfManyAttributesIsWrittenAsTheExportWritesIt) {
    // The wide entry's attributes in the store's order, then sorted once it is opened, with the
    // level below it and the small entry's read back too.
    constexpr int kAttributes = 1500;
    TempDir dir;
    writeWideEntry(dir / "wide.db", kAttributes);
    DataSources sources(dir, dir / "wide.db");
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    // The unopened tree shows attributes in store order and the opened one sorted, so the writer
    // has to follow the order of the tree in both states.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        MemoryTreeControl tree;
        tarnel::FillContext context{directory};
        fillAndOpen(tree, context,
                    open ? std::vector<std::u16string>{u"Wide", u"Small"}
                         : std::vector<std::u16string>{});
        const std::string json = streamedJson(tree, directory);
        // Compares the raw text, so layout, order and escapes must all agree. Parsing both sides
        // would hide such differences.
        EXPECT_EQ(json, exportJson(tree, directory));
        const auto parsed = nlohmann::json::parse(json);
        ASSERT_EQ(parsed.size(), 2u);
        // Small comes first although Wide was written first, so the entry's place in the array is
        // not its place in the store.
        EXPECT_EQ(parsed[1]["name"], "Wide");
        // The count is the same whether the entry was opened or not: 1500 numbered attributes and
        // the browser name.
        EXPECT_EQ(parsed[1]["children"].size(), std::size_t{kAttributes + 1});
    }
}

TEST(TreeJson, AWideLevelAndNestedEntriesAreWrittenAsTheExportWritesThem) {
    TempDir dir;
    StoreBuilder builder(dir / "main.db");
    constexpr int kWide = 1500;
    for (int i = 0; i < kWide; ++i) {
        // Names whose store order is not their label order, one needing an escape.
        const std::string name = i == 17 ? "a/b\\c" : "N" + std::to_string((i * 7919) % kWide);
        // 7919 shares no factor with 1500, so each i gives a different number: 1 gives N419 and 2
        // gives N838. Entry 17 would be N1123 and takes the name with the slash and backslash
        // instead. A DN needs both characters escaped.
        builder.entry(i == 17 ? "a\\/b\\\\c" : name, "CLASS-Server", 1,
                      kto::testing::keyOfKind(11, static_cast<std::uint32_t>(i)));
        builder.text("KTOSrvBrowserName", "s" + std::to_string(i)).u64("ATTRIBUTE-uid", 1 + i);
    }
    // These two lie one level down, so they are in the JSON only below their parents and do not
    // add to the 1500 entries at the top.
    builder.entry("N5/Below", "CLASS-Container").text("Note", "x").attribute("Empty", 10, {{}});
    builder.entry("a\\/b\\\\c/Deeper").text("Note", "y");
    builder.write();
    DataSources sources(dir, dir / "main.db");
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    MemoryTreeControl tree;
    tarnel::FillContext context{directory};
    // The bracket keeps "N5[" from matching N50 or N500 as well. Labels show the plain name, so
    // the second prefix has no DN escapes.
    fillAndOpen(tree, context, {u"N5[", u"a/b\\c["});
    const std::string json = streamedJson(tree, directory);
    EXPECT_EQ(json, exportJson(tree, directory));
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.size(), std::size_t{kWide});
}

TEST(DeepChain, EveryLevelOfAChainIsListedCountedAndCompared) {
    constexpr int kDepth = 1200;
    TempDir dir;
    StoreBuilder builder(dir / "chain.db");
    std::string dn = "ServerNeighborhoods";
    builder.entry(dn, "CLASS-Container");
    std::vector<std::u16string> expected;
    for (int level = 1; level <= kDepth; ++level) {
        // Level 7 is named "n/7", written with an escaped slash. Splitting the DN at every slash
        // would find one level too many from there on down.
        dn += level == 7 ? "/n\\/7" : "/n";
        builder.entry(dn, "CLASS-Server");
        // Twelve entries get a uid, at levels 100, 200 and so on to 1200. The expected DNs are
        // gathered from the top down, which is the order a walk down the chain meets them.
        if (level % 100 == 0) {
            builder.u64("ATTRIBUTE-uid", static_cast<std::uint64_t>(level));
            expected.push_back(kto::toUtf16(dn));
        }
    }
    builder.write();
    DataSources sources(dir, dir / "chain.db", dir / "chain.db");
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);

    const tarnel::ListWalk uids = tarnel::WalkUids(u"ServerNeighborhoods", 1, directory);
    ASSERT_EQ(uids.end, tarnel::WalkEnd::Whole);
    std::vector<std::u16string> listed;
    // These rows come from the walk and not from a list, so they are compared unsorted.
    for (const tarnel::RowBatch::Row row : uids.rows) {
        listed.emplace_back(row.second);
    }
    EXPECT_EQ(listed, expected);

    const tarnel::SubtreeStats stats = tarnel::CollectSubtreeStats(directory, u"", {});
    EXPECT_EQ(stats.end, tarnel::CompareEnd::Done);
    // The container adds one to the 1200 levels. In a chain each entry is a level of its own, so
    // entries and depth are both 1201.
    EXPECT_EQ(stats.entries, std::uint64_t{kDepth + 1});
    EXPECT_EQ(stats.depth, std::size_t{kDepth + 1});

    KTO_PS_Directory cache;
    ASSERT_EQ(cache.OpenDataSource(u"LHCDataSource", 0, 0), KTO_OK);
    const tarnel::CompareResult compared = tarnel::CompareStores(directory, cache, u"", {});
    EXPECT_EQ(compared.end, tarnel::CompareEnd::Done);
    // Both sides read the same file, so any row here would be a false difference.
    EXPECT_TRUE(compared.rows.empty());
    // Entries are counted on both sides: 2 * 1201 = 2402. A comparison that gave up part of the
    // way down would show less.
    EXPECT_EQ(compared.entriesRead, std::size_t{2 * (kDepth + 1)});
}

// What JsonOut writes is what nlohmann's dump(2) writes of the same document.
TEST(JsonOut, TheLayoutAndEscapesAreThoseOfTheJsonLibrary) {
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"quote \" and backslash \\",
        u"controls \b\f\n\r\t \x01\x1F \x7F",
        u"Latin-1 \u00E9, Greek \u03A9, a pair \U0001F600",
        std::u16string(u"a lone half \xD800 and \xDC00 end"),
    };
    using Json = nlohmann::ordered_json;
    // The ordered type keeps members as they were added. The library's default type sorts them by
    // name and could not match the writer's order.
    Json expected = Json::array();
    std::ostringstream out;
    {
        tarnel::JsonOut json(out);
        json.beginArray();
        for (const std::u16string& text : texts) {
            json.beginObject();
            json.member("text", std::u16string_view(text));
            // The largest 64-bit value shows that the number is written as an integer: passing
            // through a double would round it.
            json.member("number", std::uint64_t{18446744073709551615u});
            json.member("signed", std::int64_t{-42});
            json.memberNull("none");
            // key returns the writer, so the value that belongs to it can follow in the same
            // statement. Each key needs exactly one value after it.
            json.key("empty").beginArray();
            json.endArray();
            json.key("nested").beginObject();
            json.key("list").beginArray();
            json.string(std::string_view("one"));
            json.number(std::uint64_t{2});
            json.endArray();
            json.endObject();
            json.key("nothing").beginObject();
            json.endObject();
            // The length is passed because the bytes are data and not text. The digits come out in
            // lower case, two for each byte.
            json.key("hex").hex("\x01\xAB\xFF", 3);
            json.endObject();
            // The library throws on text that is not valid UTF-8, so toUtf8 has to replace the
            // lone halves. JsonOut must then write the same replacement.
            expected.push_back({{"text", kto::toUtf8(text)},
                                {"number", std::uint64_t{18446744073709551615u}},
                                {"signed", -42},
                                {"none", nullptr},
                                {"empty", Json::array()},
                                {"nested", {{"list", {"one", 2}}}},
                                {"nothing", Json::object()},
                                {"hex", "01abff"}});
        }
        json.endArray();
        json.endLine();
    }
    // dump adds no line break at the end, while endLine does, hence the one appended here.
    EXPECT_EQ(out.str(), expected.dump(2) + "\n");
    std::ostringstream empty;
    {
        tarnel::JsonOut json(empty);
        // An empty array stays on one line, also at the top of the document, with no break between
        // the brackets.
        json.beginArray();
        json.endArray();
        json.endLine();
    }
    EXPECT_EQ(empty.str(), "[]\n");
}

// Sorting by keys of eight folded units past the shared prefix orders as compareLabels does.
TEST(LabelSort, ManyLabelsSortAsTheLabelOrderSortsThem) {
    // A fixed seed, used with plain remainders, gives the same labels on each run, so a failure
    // can be repeated.
    std::mt19937 random(11);
    const std::u16string pieces[] = {u"a",      u"A", u"b",  u" ",     u"\u00C9", u"\u00E9",
                                     u"0",      u"[", u"zz", u"Z",     u"\u03A9", u"ATTR-00",
                                     u"ATTR-0", u"_", u"~",  u"\u00FF"};
    for (const std::u16string& common : {std::u16string(), std::u16string(u"ServerNeighbor/")}) {
        std::vector<std::u16string> labels;
        for (int i = 0; i < 3000; ++i) {
            std::u16string label = common;
            // Between 0 and 11 pieces are added. With none, the label is just the shared prefix,
            // so empty and repeated labels occur among the 3000.
            for (auto n = random() % 12; n > 0; --n) {
                label += pieces[random() % std::size(pieces)];
                if (random() % 40 == 0) {
                    // A zero unit inside a label checks that the sort tells a label that ends from
                    // one that goes on with a zero.
                    label.push_back(u'\0');
                }
            }
            labels.push_back(label);
        }
        std::vector<std::pair<std::u16string, int>> sorted;
        for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
            // The index records the input order, which makes equal labels distinguishable after
            // sorting.
            sorted.emplace_back(labels[static_cast<std::size_t>(i)], i);
        }
        auto expected = sorted;
        // Compares the labels alone and leaves the index out, so equal labels keep their input
        // order.
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return tarnel::compareLabels(a.first, b.first) < 0;
        });
        tarnel::SortByLabel(sorted,
                            [](const auto& item) { return std::u16string_view(item.first); });
        // The pairs are compared whole, index included, so SortByLabel has to be stable too.
        EXPECT_EQ(sorted, expected);
    }
}

} // namespace
