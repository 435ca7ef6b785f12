#include "BrowserSession.h"

#include "KtoNames.h"

#include "ListFill.h"

namespace tarnel {

bool mainConnected = false;
bool cacheConnected = false;

namespace {

std::unique_ptr<KTO_PS_Directory> orDefault(std::unique_ptr<KTO_PS_Directory> directory) {
    return directory ? std::move(directory) : std::make_unique<KTO_PS_Directory>();
}

} // namespace

bool Connection::reopen() {
    if (opened && connected) {
        directory->CloseDataSource();
        connected = false;
    }
    opened = true;
    connected = directory->OpenDataSource(source, 0, 0) >= 0;
    return connected;
}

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

void BrowserSession::emptyTree(TreeControl& tree) {
    ReleaseRecords(tree.root(), tree);
    tree.deleteAllItems();
}

void BrowserSession::emptyList(ListControl& list) {
    ReleaseRowRecords(list);
    list.deleteAllRows();
}

BrowserSession::RefreshResult BrowserSession::refreshTree(TreeControl& tree, Connection& connection,
                                                          FillContext& context) {
    emptyTree(tree);
    RefreshResult result;
    result.connected = connection.reopen();
    if (result.connected) {
        result.added = FillTree(tree.root(), u"", tree, context);
    }
    return result;
}

BrowserSession::RefreshResult BrowserSession::Refresh() {
    RefreshResult result;
    switch (currentTab) {
    case kTabLhc:
        result = refreshTree(panes_.cacheTree, cache_, cacheFill_);
        break;
    case kTabDirectory:
        result = refreshTree(panes_.mainTree, main_, mainFill_);
        break;
    case kTabContextIds:
        emptyList(panes_.contextList);
        result.connected = main_.reopen();
        if (result.connected) {
            result.added = FillContextList(panes_.contextList, u"", mainFill_);
        }
        break;
    default:
        emptyList(panes_.uidList);
        result.connected = main_.reopen();
        if (result.connected) {
            result.added = FillUidList(panes_.uidList, kto::names::kServerNeighborhoods, mainFill_);
        }
        break;
    }
    return result;
}

void BrowserSession::InitialConnect() {
    cacheConnected = false;
    mainConnected = false;
    cache_.opened = false;
    currentTab = kTabLhc;
    Refresh();
    main_.opened = false;
    currentTab = kTabDirectory;
    Refresh();
}

void BrowserSession::ClearLists() {
    emptyList(panes_.contextList);
    emptyList(panes_.uidList);
}

void BrowserSession::ClearAll() {
    emptyTree(panes_.mainTree);
    emptyTree(panes_.cacheTree);
    emptyList(panes_.contextList);
    emptyList(panes_.uidList);
}

void BrowserSession::OnExpanding(TreeControl& tree, TreeItem node) {
    tarnel::OnExpanding(node, tree, &tree == &panes_.cacheTree ? cacheFill_ : mainFill_);
}

} // namespace tarnel
