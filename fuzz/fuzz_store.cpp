// A store file of any bytes, opened as both sources and walked through all four panes: both
// trees expanded node by node, both lists filled, as the window and tarnel-dump do.
#include "BrowserSession.h"
#include "FuzzFile.h"
#include "KtoDirect.h"
#include "KtoNames.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"

#include <vector>

namespace {

void expandAll(tarnel::BrowserSession& session, tarnel::MemoryTreeControl& tree) {
    constexpr int kMostExpansions = 4096; // a fuzzed file is small; so is what it may ask
    std::vector<tarnel::TreeItem> pending{tree.root()};
    for (int expanded = 0; !pending.empty() && expanded < kMostExpansions;) {
        const tarnel::TreeItem parent = pending.back();
        pending.pop_back();
        for (tarnel::TreeItem item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
            const tarnel::NodeRecord* record = tree.itemData(item);
            if (record && record->state == tarnel::NodeState::EntryUnfilled) {
                session.OnExpanding(tree, item);
                ++expanded;
            }
            pending.push_back(item);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string store = fuzz::scratchFolder() + "/store.db";
    if (!fuzz::writeFile(store, data, size)) {
        return 0;
    }
    KTO_SetDataSourceLocation(nullptr, ("sqlite:" + store).c_str());
    KTO_SetDataSourceLocation(kto::names::kLocalHostCache, ("sqlite:" + store).c_str());
    tarnel::BrowserHooks hooks;
    hooks.message = [](std::u16string_view) {};
    tarnel::MemoryTreeControl mainTree;
    tarnel::MemoryTreeControl cacheTree;
    tarnel::MemoryListControl contextList;
    tarnel::MemoryListControl uidList;
    tarnel::BrowserSession session({mainTree, cacheTree, contextList, uidList}, hooks);
    session.InitialConnect();
    expandAll(session, mainTree);
    expandAll(session, cacheTree);
    for (const tarnel::BrowserTab tab : {tarnel::kTabContextIds, tarnel::kTabUids}) {
        session.currentTab = tab;
        session.Refresh();
    }
    session.ClearAll();
    return 0;
}
