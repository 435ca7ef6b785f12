/*
 * Runs a BrowserSession against small store files in a temporary directory, with in-memory trees
 * and lists in place of windows. The session's two directories write their opens and closes to a
 * shared log, so the tests can check the order of connections as well as what the panes hold. The
 * fixture makes the stores and the session afresh for each test, and a test then connects,
 * refreshes, expands or destroys the session. The connection flags are globals of the program, not
 * members of the fixture.
 */
#include "BrowserSession.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include <string>
#include <vector>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

// A directory that logs its opens and closes.
class LoggingDirectory : public KTO_PS_Directory {
public:
    // Holds the log by reference, so the log must outlive the directory.
    LoggingDirectory(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    KTO_STATUS OpenDataSource(const char16_t* source, std::uint32_t a, std::uint32_t b) override {
        const KTO_STATUS status = KTO_PS_Directory::OpenDataSource(source, a, b);
        // Logged after the real open, as the entry depends on its result: a negative status is a
        // failure.
        log_.push_back("open " + name_ + (status < 0 ? " failed" : ""));
        return status;
    }
    KTO_STATUS CloseDataSource() override {
        // Logged before the real close, so the entry stands whatever status comes back.
        log_.push_back("close " + name_);
        return KTO_PS_Directory::CloseDataSource();
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class SessionTest : public ::testing::Test {
protected:
    // Also called in the middle of a test to restore removed stores. Assigning the new session
    // destroys the old one, so the panes must have been cleared first.
    void SetUp() override {
        StoreBuilder(dir / "main.db")
            .entry("Ctx", "CLASS-ContextNode")
            .text("ATTRIBUTE-contextNodeID", "01")
            .entry("ServerNeighborhoods")
            .entry("ServerNeighborhoods/SRV", "CLASS-Server")
            .u64("ATTRIBUTE-uid", 0x1234)
            .write();
        StoreBuilder(dir / "lhc.db")
            .entry("Cached")
            .entry("Cached/Inner")
            .entry("Also cached")
            .write();
        session = std::make_unique<tarnel::BrowserSession>(
            tarnel::BrowserPanes{mainTree, cacheTree, contexts, uids}, hooks,
            std::make_unique<LoggingDirectory>(log, "main"),
            std::make_unique<LoggingDirectory>(log, "cache"));
    }

    // As the window does before it goes: the panes hand back their records.
    void TearDown() override {
        // Null when a test has destroyed the session itself to look at the closes.
        if (session) {
            session->ClearAll();
        }
    }

    void refresh(tarnel::BrowserTab tab) {
        session->currentTab = tab;
        session->Refresh();
    }

    // The order of these members matters. They are destroyed from the last up, so the session goes
    // first, while the log its directories write to and the panes it refers to still exist.
    TempDir dir;
    DataSources sources{dir, dir / "main.db", dir / "lhc.db"};
    std::vector<std::string> log;
    tarnel::MemoryTreeControl mainTree;
    tarnel::MemoryTreeControl cacheTree;
    tarnel::MemoryListControl contexts;
    tarnel::MemoryListControl uids;
    tarnel::BrowserHooks hooks;
    std::unique_ptr<tarnel::BrowserSession> session;
};

TEST_F(SessionTest, TheInitialSequenceFillsOnlyTheTreesCacheFirst) {
    session->InitialConnect();
    EXPECT_EQ(log, (std::vector<std::string>{"open cache", "open main"}));
    EXPECT_EQ(session->currentTab, tarnel::kTabDirectory);
    // Ctx brings its attribute and that attribute's value, and ServerNeighborhoods brings the
    // placeholder: 2 + 2 + 1. The root is not counted.
    EXPECT_EQ(mainTree.size(), 5u); // two entries, an attribute, its value and a placeholder
    EXPECT_EQ(cacheTree.size(), 4u);
    EXPECT_EQ(contexts.rowCount(), 0);
    EXPECT_EQ(uids.rowCount(), 0);
    EXPECT_TRUE(tarnel::mainConnected);
    EXPECT_TRUE(tarnel::cacheConnected);
}

// Every node of a tree, depth first, as its depth in spaces, its label and its record's state.
std::vector<std::u16string> treeLines(const tarnel::TreeControl& tree) {
    std::vector<std::u16string> lines;
    std::vector<std::pair<tarnel::TreeItem, std::size_t>> pending;
    const auto pushChildren = [&](tarnel::TreeItem parent, std::size_t depth) {
        std::vector<tarnel::TreeItem> children;
        for (auto child = tree.firstChild(parent); child; child = tree.nextSibling(child)) {
            children.push_back(child);
        }
        // Pushed in reverse because the stack gives back the last one first: for children A and B,
        // A is popped next and its whole subtree is listed before B.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.emplace_back(*child, depth);
        }
    };
    pushChildren(tree.root(), 0);
    while (!pending.empty()) {
        // A copy, not a reference, since pop_back destroys the element it came from.
        const auto [item, depth] = pending.back();
        pending.pop_back();
        const tarnel::NodeRecord* record = tree.itemData(item);
        // The state is written as one digit, and a dash marks an item without a record, so two
        // trees compare equal only if their records' states agree too.
        lines.push_back(std::u16string(depth, u' ') + tree.label(item) + u" " +
                        (record ? char16_t(u'0' + static_cast<int>(record->state)) : u'-'));
        pushChildren(item, depth + 1);
    }
    return lines;
}

// The levels read on threads while the window is made go into the trees as the session's own
// fill would have read them, whichever store is missing; the session still opens its own
// connections, cache first, for the reads that follow.
TEST_F(SessionTest, LevelsReadAheadGoInAsTheInitialFillReadsThem) {
    for (const char* missing : {"", "lhc.db", "main.db"}) {
        SCOPED_TRACE(missing);
        if (*missing) {
            std::filesystem::remove(dir / missing);
        }
        // The session's own fill comes first and is the yardstick for the second one below.
        session->InitialConnect();
        const auto mainLines = treeLines(mainTree);
        const auto cacheLines = treeLines(cacheTree);
        const auto connected = std::make_pair(tarnel::mainConnected, tarnel::cacheConnected);
        const std::size_t added = session->lastRefresh(tarnel::kTabDirectory).added;
        // Empties the panes but leaves the connections open. The log is cleared as well, so that
        // what follows holds the second connect alone.
        session->ClearAll();
        log.clear();

        // Made after the file is removed, so that reading ahead meets the same missing store.
        tarnel::TopLevelRead ready;
        session->InitialConnect(&ready);
        EXPECT_EQ(log,
                  (std::vector<std::string>{*missing == 'l' ? "open cache failed" : "open cache",
                                            *missing == 'm' ? "open main failed" : "open main"}));
        EXPECT_EQ(treeLines(mainTree), mainLines);
        EXPECT_EQ(treeLines(cacheTree), cacheLines);
        EXPECT_EQ(std::make_pair(tarnel::mainConnected, tarnel::cacheConnected), connected);
        EXPECT_EQ(session->lastRefresh(tarnel::kTabDirectory).added, added);
        // Without these two checks, a pair of trees that were both wrongly empty would pass as
        // equal.
        EXPECT_EQ(mainLines.empty(), *missing == 'm');
        EXPECT_EQ(cacheLines.empty(), *missing == 'l');
        session->ClearAll();
        log.clear();
        // The old session logs its closes as it goes; the clear after the next pass's first
        // connect drops them.
        SetUp(); // the stores again
    }
}

TEST_F(SessionTest, EachRefreshRebuildsItsPaneAndClosesBeforeReopening) {
    session->InitialConnect();
    log.clear();
    refresh(tarnel::kTabLhc);
    refresh(tarnel::kTabLhc);
    // The first close ends the connection made by InitialConnect, the second the one made by the
    // first refresh.
    EXPECT_EQ(log,
              (std::vector<std::string>{"close cache", "open cache", "close cache", "open cache"}));
    EXPECT_EQ(cacheTree.size(), 4u);
    const auto again = session->Refresh();
    EXPECT_TRUE(again.connected);
    // The count is of entries, not of tree items: the same fill leaves 4 items in the tree.
    EXPECT_EQ(again.added, 2u); // the top-level entries

    log.clear();
    refresh(tarnel::kTabContextIds);
    refresh(tarnel::kTabUids);
    refresh(tarnel::kTabUids);
    EXPECT_EQ(log, (std::vector<std::string>{"close main", "open main", "close main", "open main",
                                             "close main", "open main"}));
    EXPECT_EQ(contexts.rowCount(), 1);
    EXPECT_EQ(uids.rowCount(), 1); // not doubled
    EXPECT_EQ(uids.columnText(0, 0), u"0x0000000000001234");
    EXPECT_EQ(mainTree.size(), 5u); // the other panes keep what they had
}

TEST_F(SessionTest, AnUnreachableStoreEmptiesOnlyThePaneBeingRefreshed) {
    session->InitialConnect();
    refresh(tarnel::kTabUids);
    refresh(tarnel::kTabContextIds);
    // The session is still connected here; the loss shows when a refresh closes the store and
    // tries to open it again.
    std::filesystem::remove(dir / "main.db");
    log.clear();
    refresh(tarnel::kTabContextIds);
    EXPECT_EQ(contexts.rowCount(), 0);
    EXPECT_EQ(uids.rowCount(), 1);
    EXPECT_EQ(mainTree.size(), 5u);
    EXPECT_FALSE(tarnel::mainConnected);
    // A failed open leaves nothing to close next time.
    refresh(tarnel::kTabDirectory);
    // Two refreshes but one close: the first closes the working connection and fails to reopen,
    // the second has no connection to close.
    EXPECT_EQ(log,
              (std::vector<std::string>{"close main", "open main failed", "open main failed"}));
    EXPECT_EQ(mainTree.size(), 0u);
}

TEST_F(SessionTest, ClearAllEmptiesEveryPaneAndKeepsTheConnections) {
    session->InitialConnect();
    refresh(tarnel::kTabContextIds);
    refresh(tarnel::kTabUids);
    log.clear();
    session->ClearAll();
    EXPECT_EQ(mainTree.size(), 0u);
    EXPECT_EQ(cacheTree.size(), 0u);
    EXPECT_EQ(contexts.rowCount(), 0);
    EXPECT_EQ(uids.rowCount(), 0);
    EXPECT_TRUE(log.empty());
    session.reset();
    // Destruction closes main before cache, the reverse of the order in which they were opened.
    EXPECT_EQ(log, (std::vector<std::string>{"close main", "close cache"}));
}

TEST_F(SessionTest, DestructionClosesOnlyWhatIsConnected) {
    std::filesystem::remove(dir / "lhc.db");
    session->InitialConnect();
    EXPECT_EQ(cacheTree.size(), 0u);
    // The panes hand back their records while the session still exists, as in TearDown.
    session->ClearAll();
    log.clear();
    session.reset();
    EXPECT_EQ(log, std::vector<std::string>{"close main"});
}

TEST_F(SessionTest, ExpansionUsesTheConnectionOfItsTree) {
    session->InitialConnect();
    tarnel::TreeItem neighborhoods;
    for (auto item = mainTree.firstChild(mainTree.root()); item;
         item = mainTree.nextSibling(item)) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and ignores the rest of the label.
        if (mainTree.label(item).rfind(u"ServerNeighborhoods", 0) == 0) {
            neighborhoods = item;
        }
    }
    ASSERT_TRUE(neighborhoods);
    session->OnExpanding(mainTree, neighborhoods);
    // The real child now stands first, where the placeholder was.
    EXPECT_EQ(mainTree.label(mainTree.firstChild(neighborhoods)).substr(0, 4), u"SRV[");
    // "Cached" is only in the local host cache.
    const auto cached = cacheTree.nextSibling(cacheTree.firstChild(cacheTree.root()));
    ASSERT_EQ(cacheTree.label(cached), u"Cached[CLASS-Test][0]");
    session->OnExpanding(cacheTree, cached);
    EXPECT_EQ(cacheTree.label(cacheTree.firstChild(cached)), u"Inner[CLASS-Test][0]");
}

} // namespace
