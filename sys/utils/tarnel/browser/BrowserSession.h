// The browser's two connections and four panes: refresh by tab, the first fill at start-up,
// emptying before close, and closing the connections at the end.
#pragma once

#include "BrowserHooks.h"
#include "Directory.h"
#include "ListControl.h"
#include "TreeControl.h"
#include "TreeFill.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarnel {

// The index of a tab in the strip, of its pane, and of currentTab.
enum BrowserTab : std::int32_t {
    kTabDirectory = 0,
    kTabLhc = 1,
    kTabContextIds = 2,
    kTabUids = 3,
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
    };
    // Rebuilds the pane of currentTab from scratch and reopens the connection it uses.
    RefreshResult Refresh();
    // Opens the cache and fills its tree, then the main store and its tree; leaves tab 0 current.
    void InitialConnect();
    // Empties all four panes; the connections stay as they are.
    void ClearAll();
    // Empties the two lists, whose rows came from a main store that is no longer the one read.
    void ClearLists();
    // The expanding notification of either tree.
    void OnExpanding(TreeControl& tree, TreeItem node);
    // The connection a tab's pane reads: the cache for the LHC tree, the main store otherwise.
    KTO_PS_Directory& directoryOf(std::int32_t tab) const {
        return tab == kTabLhc ? *cache_.directory : *main_.directory;
    }

    const Connection& mainConnection() const { return main_; }
    const Connection& cacheConnection() const { return cache_; }

    std::int32_t currentTab = kTabDirectory;

private:
    RefreshResult refreshTree(TreeControl& tree, Connection& connection, FillContext& context);
    void emptyTree(TreeControl& tree);
    void emptyList(ListControl& list);

    BrowserPanes panes_;
    const BrowserHooks& hooks_;
    Connection main_;
    Connection cache_;
    // One fill context for each connection's panes.
    FillContext mainFill_;
    FillContext cacheFill_;
};

} // namespace tarnel
