#include "BrowserSession.h"

#include "ListFill.h"

namespace tarnel {

bool mainConnected = false;
bool cacheConnected = false;

BrowserSession::BrowserSession(BrowserPanes panes, const BrowserHooks& hooks,
                               std::unique_ptr<KTO_PS_Directory> mainDirectory,
                               std::unique_ptr<KTO_PS_Directory> cacheDirectory)
    : panes_(panes), hooks_(hooks),
      mainDirectory_(mainDirectory ? std::move(mainDirectory)
                                   : std::make_unique<KTO_PS_Directory>()),
      cacheDirectory_(cacheDirectory ? std::move(cacheDirectory)
                                     : std::make_unique<KTO_PS_Directory>()) {
    fillState_.hooks = &hooks_;
}

BrowserSession::~BrowserSession() {
    if (mainConnected) {
        mainDirectory_->CloseDataSource();
    }
    if (cacheConnected) {
        cacheDirectory_->CloseDataSource();
    }
}

bool BrowserSession::reopen(KTO_PS_Directory& directory, bool& opened, bool& connected,
                            const char16_t* name) {
    if (opened && connected) {
        directory.CloseDataSource();
        connected = false;
    }
    opened = true;
    connected = directory.OpenDataSource(name, 0, 0) >= 0;
    return connected;
}

void BrowserSession::emptyTree(TreeControl& tree) {
    ReleaseRecords(tree.root(), tree);
    tree.deleteAllItems();
}

void BrowserSession::emptyList(ListControl& list) {
    ReleaseRowRecords(list);
    list.deleteAllRows();
}

BrowserSession::RefreshResult BrowserSession::refreshTree(TreeControl& tree,
                                                          KTO_PS_Directory& directory, bool& opened,
                                                          bool& connected, const char16_t* name) {
    emptyTree(tree);
    RefreshResult result;
    result.connected = reopen(directory, opened, connected, name);
    if (result.connected) {
        result.added = FillTree(tree.root(), u"", 1, tree, directory, fillState_);
    }
    return result;
}

BrowserSession::RefreshResult BrowserSession::Refresh() {
    RefreshResult result;
    switch (currentTab) {
    case kTabLhc:
        result = refreshTree(panes_.cacheTree, *cacheDirectory_, cacheOpened, cacheConnected,
                             kCacheDataSource);
        break;
    case kTabDirectory:
        result = refreshTree(panes_.mainTree, *mainDirectory_, mainOpened, mainConnected, nullptr);
        break;
    case kTabContextIds:
        emptyList(panes_.contextList);
        result.connected = reopen(*mainDirectory_, mainOpened, mainConnected, nullptr);
        if (result.connected) {
            result.added = FillContextList(panes_.contextList, u"", 1, *mainDirectory_, hooks_);
        }
        break;
    default:
        emptyList(panes_.uidList);
        result.connected = reopen(*mainDirectory_, mainOpened, mainConnected, nullptr);
        if (result.connected) {
            result.added = FillUidList(panes_.uidList, kServerNeighborhoods, 1, *mainDirectory_);
        }
        break;
    }
    return result;
}

void BrowserSession::InitialConnect() {
    cacheConnected = false;
    mainConnected = false;
    cacheOpened = false;
    currentTab = kTabLhc;
    Refresh();
    mainOpened = false;
    currentTab = kTabDirectory;
    Refresh();
}

void BrowserSession::ClearAll() {
    emptyTree(panes_.mainTree);
    emptyTree(panes_.cacheTree);
    emptyList(panes_.contextList);
    emptyList(panes_.uidList);
}

void BrowserSession::OnExpanding(TreeControl& tree, TreeItem node) {
    KTO_PS_Directory& directory = &tree == &panes_.cacheTree ? *cacheDirectory_ : *mainDirectory_;
    tarnel::OnExpanding(node, tree, directory, fillState_);
}

} // namespace tarnel
