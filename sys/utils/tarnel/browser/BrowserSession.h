// The browser's two connections and four panes: refresh by tab, the first fill at start-up,
// emptying before close, and closing the connections at the end.
#pragma once

#include "BrowserHooks.h"
#include "Directory.h"
#include "ListControl.h"
#include "ListWalk.h"
#include "TopLevelRead.h"
#include "TreeControl.h"
#include "TreeFill.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace tarnel {

// The index of a tab in the strip, of its pane, and of currentTab.
enum BrowserTab : std::int32_t {
    kTabDirectory = 0,
    kTabLhc = 1,
    kTabContextIds = 2,
    kTabUids = 3,
    // The window's own fifth tab: the cache against the main store. The session's refresh and
    // panes never see it.
    kTabCompare = 4,
    // The window's own tab after Compare: a search of a whole store (TabViewSearch.cpp).
    kTabSearch = 5,
};

// Whether the last open of each connection succeeded and it has not been closed since.
// Process-wide, as the connections they describe are.
extern bool mainConnected;
extern bool cacheConnected;

struct BrowserPanes {
    TreeControl& mainTree;
    TreeControl& cacheTree;
    ListControl& contextList;
    ListControl& uidList;
};

// One connection of the browser: the directory, whether an open has been attempted, the
// process-wide flag that says whether it is open, and the data source it opens.
struct Connection {
    std::unique_ptr<KTO_PS_Directory> directory;
    bool& connected;
    const char16_t* source; // null: the main store
    bool opened = false;

    // Closes what is open, then opens the source again; says whether that open succeeded.
    bool reopen();
};

class BrowserSession {
public:
    // The directories default to the library's own; tests hand in their own kind.
    BrowserSession(BrowserPanes panes, const BrowserHooks& hooks,
                   std::unique_ptr<KTO_PS_Directory> mainDirectory = nullptr,
                   std::unique_ptr<KTO_PS_Directory> cacheDirectory = nullptr);
    ~BrowserSession();
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;

    struct RefreshResult {
        bool connected = false;
        std::size_t added = 0; // top-level nodes of a tree, rows of a list
        // Negative when a search failed below the first level: the pane shows a part only.
        KTO_STATUS failure = KTO_OK;
        bool cancelled = false; // the walk was stopped; the pane stays empty
    };
    // Rebuilds the pane of currentTab from scratch and reopens the connection it uses.
    RefreshResult Refresh();

    // A list's refresh in two halves, for a walk that runs elsewhere in between: the first
    // empties the list of currentTab and reopens the main connection (false: it would not
    // open, and the refresh ends there); the second puts in the rows of a walk that ended,
    // none when it was cancelled.
    bool BeginListRefresh();
    RefreshResult FinishListRefresh(std::int32_t tab, ListWalk&& walk);
    // A tree's refresh and a node's expansion in two halves likewise, for a level read elsewhere
    // in between (FillTree into a tree of its own). BeginTreeRefresh empties the tree of `tab`
    // and reopens its connection (false: it would not open); FinishTreeRefresh moves the level
    // read into it, or leaves it empty when the reading was cancelled.
    bool BeginTreeRefresh(std::int32_t tab);
    RefreshResult FinishTreeRefresh(std::int32_t tab, TreeControl& level, std::size_t added,
                                    KTO_STATUS failure, bool cancelled);
    // What an expansion of `node` does, with its level already read into `level` (whose root
    // stands for the node): drops the placeholder, moves the level in, marks the node filled and
    // sorts. Nothing happens unless `node` is an entry not filled yet.
    KTO_STATUS FinishExpanding(TreeControl& tree, TreeItem node, TreeControl& level,
                               KTO_STATUS failure);
    // The search option a tree's fills pass on.
    std::uint32_t searchOptionOf(std::int32_t tab) const {
        return (tab == kTabLhc ? cacheFill_ : mainFill_).searchOption;
    }
    // The walk that fills a list tab's pane, on a directory open on the main store.
    static ListWalk WalkList(std::int32_t tab, KTO_DIR_ServiceInterface& directory,
                             const WalkSignals& signals = {});
    static bool isListTab(std::int32_t tab) { return tab != kTabDirectory && tab != kTabLhc; }
    // Opens the cache and fills its tree, then the main store and its tree; leaves tab 0 current.
    // A level `ready` read on its own connection meanwhile is moved in instead of read again.
    void InitialConnect(TopLevelRead* ready = nullptr);
    // Empties all four panes; the connections stay as they are.
    void ClearAll();
    // Empties the two lists, whose rows came from a main store that is no longer the one read.
    void ClearLists();
    // The expanding notification of either tree. Negative when a search failed on the way, and
    // what shows below the node is not all.
    KTO_STATUS OnExpanding(TreeControl& tree, TreeItem node);
    // The connection a tab's pane reads: the cache for the LHC tree, the main store otherwise.
    KTO_PS_Directory& directoryOf(std::int32_t tab) const {
        return tab == kTabLhc ? *cache_.directory : *main_.directory;
    }

    // What the last refresh of a tab's pane came to; a tree's failure also counts the expansions
    // since.
    const RefreshResult& lastRefresh(std::int32_t tab) const {
        return lastRefresh_[tab >= kTabDirectory && tab <= kTabUids ? tab : kTabUids];
    }

    // Forgets a tab's last refresh: its pane came from a store no longer read.
    void ForgetRefresh(std::int32_t tab) {
        lastRefresh_[tab >= kTabDirectory && tab <= kTabUids ? tab : kTabUids] = {};
    }

    const Connection& mainConnection() const { return main_; }
    const Connection& cacheConnection() const { return cache_; }

    std::int32_t currentTab = kTabDirectory;

private:
    RefreshResult remember(std::int32_t tab, const RefreshResult& result);
    RefreshResult refreshTree(TreeControl& tree, Connection& connection, FillContext& context,
                              TopLevelRead::Level* ready = nullptr);
    void emptyList(ListControl& list);
    ListControl& listOf(std::int32_t tab) const {
        return tab == kTabContextIds ? panes_.contextList : panes_.uidList;
    }

    BrowserPanes panes_;
    const BrowserHooks& hooks_;
    Connection main_;
    Connection cache_;
    // One fill context for each connection's panes.
    FillContext mainFill_;
    FillContext cacheFill_;
    RefreshResult lastRefresh_[4];
};

} // namespace tarnel
