/*
 * Fills the browser's two trees and two lists from the main and cache directories and keeps the
 * result of the last refresh for each tab. A refresh empties the pane, reopens its connection and
 * then adds what was read. It runs either in one call, through Refresh, or as a Begin and Finish
 * pair with the reading done in between by the caller. Expanding a node adds to a tree later, and
 * a failure there is merged into that tab's kept result.
 */
#include "BrowserSession.h"

#include "KtoNames.h"

#include "ListFill.h"
#include "ListWalk.h"

namespace tarnel {

bool mainConnected = false;
bool cacheConnected = false;

namespace {

// A caller may pass its own directory; null gets a default one, so the constructor can dereference
// the pointer for the fill contexts.
std::unique_ptr<KTO_PS_Directory> orDefault(std::unique_ptr<KTO_PS_Directory> directory) {
    return directory ? std::move(directory) : std::make_unique<KTO_PS_Directory>();
}

} // namespace

bool Connection::reopen() {
    // Closes only what an earlier reopen opened, so the first call after `opened` is cleared goes
    // straight to opening.
    if (opened && connected) {
        directory->CloseDataSource();
        connected = false;
    }
    opened = true;
    connected = directory->OpenDataSource(source, 0, 0) >= 0;
    return connected;
}

// The fill contexts are built from the directories held by main_ and cache_, so those two must be
// initialised first.
BrowserSession::BrowserSession(BrowserPanes panes, const BrowserHooks& hooks,
                               std::unique_ptr<KTO_PS_Directory> mainDirectory,
                               std::unique_ptr<KTO_PS_Directory> cacheDirectory)
    : panes_(panes),
      hooks_(hooks), main_{orDefault(std::move(mainDirectory)), mainConnected, nullptr},
      cache_{orDefault(std::move(cacheDirectory)), cacheConnected, kto::names::kLocalHostCache},
      mainFill_{*main_.directory, 1, &hooks_}, cacheFill_{*cache_.directory, 1, &hooks_} {}

BrowserSession::~BrowserSession() {
    if (main_.connected) {
        main_.directory->CloseDataSource();
    }
    if (cache_.connected) {
        cache_.directory->CloseDataSource();
    }
}

void BrowserSession::emptyList(ListControl& list) {
    list.deleteAllRows();
}

// Uses the level read ahead only if both this connection and the one that read it succeeded;
// otherwise a connected tree is filled here, on the spot.
BrowserSession::RefreshResult BrowserSession::refreshTree(TreeControl& tree, Connection& connection,
                                                          FillContext& context,
                                                          TopLevelRead::Level* ready) {
    tree.deleteAllItems();
    RefreshResult result;
    result.connected = connection.reopen();
    if (result.connected && ready && ready->connected) {
        MoveLevel(*ready->tree, ready->tree->root(), tree, tree.root());
        result.added = ready->added;
        result.failure = ready->failure;
    } else if (result.connected) {
        // The context outlives the refresh, so an old failure is cleared before this fill's is
        // read back.
        context.failure = KTO_OK;
        result.added = FillTree(tree.root(), u"", tree, context);
        result.failure = context.failure;
    }
    if (ready) {
        ready->tree->deleteAllItems(); // with a level the connection did not take
    }
    return result;
}

BrowserSession::RefreshResult BrowserSession::Refresh() {
    switch (currentTab) {
    case kTabLhc:
        return remember(kTabLhc, refreshTree(panes_.cacheTree, cache_, cacheFill_));
    case kTabDirectory:
        return remember(kTabDirectory, refreshTree(panes_.mainTree, main_, mainFill_));
    default: {
        // Taken once, so that the walk, its rows and the kept result all go to the same tab.
        const std::int32_t tab = currentTab;
        if (!BeginListRefresh()) {
            return remember(tab, {});
        }
        return FinishListRefresh(tab, WalkList(tab, *main_.directory));
    }
    }
}

BrowserSession::RefreshResult BrowserSession::remember(std::int32_t tab,
                                                       const RefreshResult& result) {
    // A tab outside the range shares the slot of kTabUids, which keeps the index in bounds and
    // matches WalkList, where any tab but kTabContextIds walks the UIDs.
    lastRefresh_[tab >= kTabDirectory && tab <= kTabUids ? tab : kTabUids] = result;
    return result;
}

// The list is emptied before the connection is tried, so a failed reopen leaves it empty rather
// than showing old rows.
bool BrowserSession::BeginListRefresh() {
    emptyList(listOf(currentTab));
    return main_.reopen();
}

// Works from its arguments alone and touches no pane; the rows wait in the returned walk until
// FinishListRefresh adds them.
ListWalk BrowserSession::WalkList(std::int32_t tab, KTO_DIR_ServiceInterface& directory,
                                  const WalkSignals& signals) {
    if (tab == kTabContextIds) {
        return WalkContextIds(u"", 1, directory, signals);
    }
    return WalkUids(kto::names::kServerNeighborhoods, 1, directory, signals);
}

BrowserSession::RefreshResult BrowserSession::FinishListRefresh(std::int32_t tab, ListWalk&& walk) {
    RefreshResult result;
    result.connected = true;
    // A cancelled walk loses its rows, while an incomplete one still shows what it read, along
    // with its failure.
    if (walk.end == WalkEnd::Cancelled) {
        result.cancelled = true;
        return remember(tab, result);
    }
    result.failure = walk.end == WalkEnd::Incomplete ? walk.failure : KTO_OK;
    result.added = AddListRows(listOf(tab), std::move(walk.rows), mainFill_, tab == kTabContextIds);
    return remember(tab, result);
}

// Connects the cache first and the main store last, which leaves currentTab on the directory tab.
void BrowserSession::InitialConnect(TopLevelRead* ready) {
    cacheConnected = false;
    mainConnected = false;
    const auto connect = [&](std::int32_t tab, Connection& connection) {
        connection.opened = false;
        currentTab = tab;
        if (!ready) {
            Refresh();
            return;
        }
        const bool cache = tab == kTabLhc;
        TopLevelRead::Level level = ready->take(cache);
        remember(tab, refreshTree(cache ? panes_.cacheTree : panes_.mainTree, connection,
                                  cache ? cacheFill_ : mainFill_, &level));
    };
    connect(kTabLhc, cache_);
    connect(kTabDirectory, main_);
}

// Forgets the results along with the rows, which ClearAll does not do.
void BrowserSession::ClearLists() {
    emptyList(panes_.contextList);
    emptyList(panes_.uidList);
    ForgetRefresh(kTabContextIds);
    ForgetRefresh(kTabUids);
}

void BrowserSession::ClearAll() {
    panes_.mainTree.deleteAllItems();
    panes_.cacheTree.deleteAllItems();
    emptyList(panes_.contextList);
    emptyList(panes_.uidList);
}

// On true, the caller reads the level into a separate tree and passes it to FinishTreeRefresh; on
// false the empty result is already kept and nothing is left to finish.
bool BrowserSession::BeginTreeRefresh(std::int32_t tab) {
    const bool cache = tab == kTabLhc;
    (cache ? panes_.cacheTree : panes_.mainTree).deleteAllItems();
    if ((cache ? cache_ : main_).reopen()) {
        return true;
    }
    remember(cache ? kTabLhc : kTabDirectory, {});
    return false;
}

BrowserSession::RefreshResult
BrowserSession::FinishTreeRefresh(std::int32_t tab, TreeControl& level, std::size_t added,
                                  KTO_STATUS failure, bool cancelled) {
    const bool cache = tab == kTabLhc;
    TreeControl& tree = cache ? panes_.cacheTree : panes_.mainTree;
    RefreshResult result;
    result.connected = true;
    // The tree was emptied at the start, so after a cancel it stays empty and the partial level is
    // dropped.
    if (cancelled) {
        result.cancelled = true;
    } else {
        MoveLevel(level, level.root(), tree, tree.root());
        result.added = added;
        result.failure = failure;
    }
    level.deleteAllItems();
    return remember(cache ? kTabLhc : kTabDirectory, result);
}

KTO_STATUS BrowserSession::FinishExpanding(TreeControl& tree, TreeItem node, TreeControl& level,
                                           KTO_STATUS failure) {
    NodeRecord* record = tree.itemData(node);
    // The node may have been filled or lost its record since the read began; adding the level then
    // could double its children, so it is discarded.
    if (!record || record->state != NodeState::EntryUnfilled) {
        level.deleteAllItems();
        return KTO_OK;
    }
    DropPlaceholder(tree, node);
    record->state = NodeState::EntryFilled;
    tree.setItemData(node, record);
    MoveLevel(level, level.root(), tree, node);
    level.deleteAllItems();
    tree.sortChildren(node);
    RefreshResult& pane = lastRefresh_[&tree == &panes_.cacheTree ? kTabLhc : kTabDirectory];
    // The first failure sticks: a later expansion that succeeds does not make the pane whole
    // again.
    if (pane.failure == KTO_OK) {
        pane.failure = failure;
    }
    return failure;
}

// Reads the children within the call, unlike FinishExpanding, and returns this expansion's own
// failure, not the one kept for the pane.
KTO_STATUS BrowserSession::OnExpanding(TreeControl& tree, TreeItem node) {
    FillContext& context = &tree == &panes_.cacheTree ? cacheFill_ : mainFill_;
    context.failure = KTO_OK;
    tarnel::OnExpanding(node, tree, context);
    // The tree's pane as a whole is a part from now on, until its next refresh.
    RefreshResult& pane = lastRefresh_[&tree == &panes_.cacheTree ? kTabLhc : kTabDirectory];
    if (pane.failure == KTO_OK) {
        pane.failure = context.failure;
    }
    return context.failure;
}

} // namespace tarnel
