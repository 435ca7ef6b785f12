// tarnel-dump: the browser's core with in-memory controls, printing one pane and exiting.
#include "BrowserSession.h"
#include "KtoText.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "PaneExport.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>

namespace {

using tarnel::MemoryTreeControl;
using tarnel::TreeItem;

bool isEntry(const MemoryTreeControl& tree, TreeItem item) {
    const tarnel::NodeRecord* record = tree.itemData(item);
    return record && (record->state == tarnel::NodeState::EntryUnfilled ||
                      record->state == tarnel::NodeState::EntryFilled);
}

// Expands, in the tree's order, every entry node above `depth`, as a person clicking down the
// tree would: each through the session's expansion handler.
void expandTo(tarnel::BrowserSession& session, MemoryTreeControl& tree, TreeItem parent, int level,
              int depth) {
    for (TreeItem item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
        if (level < depth && isEntry(tree, item)) {
            session.OnExpanding(tree, item);
            expandTo(session, tree, item, level + 1, depth);
        }
    }
}

void printText(const MemoryTreeControl& tree, TreeItem parent, int level) {
    for (TreeItem item = tree.firstChild(parent); item; item = tree.nextSibling(item)) {
        std::cout << std::string(2 * static_cast<std::size_t>(level), ' ')
                  << kto::toUtf8(tree.label(item)) << '\n';
        printText(tree, item, level + 1);
    }
}

} // namespace

namespace {

int run(int argc, char** argv) {
    CLI::App app("Prints one pane of the browser and exits", "tarnel-dump");
    std::string pane;
    int depth = 1;
    std::string format = "text";
    bool trace = false;
    const std::map<std::string, tarnel::BrowserTab> panes = {{"directory", tarnel::kTabDirectory},
                                                             {"lhc", tarnel::kTabLhc},
                                                             {"contextids", tarnel::kTabContextIds},
                                                             {"uids", tarnel::kTabUids}};
    app.add_option("--pane", pane, "The pane to print")
        ->required()
        ->check(CLI::IsMember({"directory", "lhc", "contextids", "uids"}));
    app.add_option("--depth", depth, "Tree levels to show (1: what the first fill shows)")
        ->check(CLI::Range(1, 1 << 20));
    app.add_option("--format", format, "text, csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    app.add_flag("--trace", trace, "Write the trace line of each context node to standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << e.what() << "\nusage: tarnel-dump --pane directory|lhc|contextids|uids"
                  << " [--depth N] [--format text|csv|json] [--trace]\n";
        return 2;
    }

    tarnel::BrowserHooks hooks;
    hooks.message = [](std::u16string_view text) { std::cerr << kto::toUtf8(text) << '\n'; };
    if (trace) {
        hooks.trace = [](std::u16string_view line) { std::cerr << kto::toUtf8(line); };
    }
    MemoryTreeControl mainTree;
    MemoryTreeControl cacheTree;
    tarnel::MemoryListControl contextList;
    tarnel::MemoryListControl uidList;
    tarnel::BrowserSession session({mainTree, cacheTree, contextList, uidList}, hooks);
    session.InitialConnect();

    const tarnel::BrowserTab tab = panes.at(pane);
    if (tab == tarnel::kTabDirectory || tab == tarnel::kTabLhc) {
        MemoryTreeControl& tree = tab == tarnel::kTabDirectory ? mainTree : cacheTree;
        expandTo(session, tree, tree.root(), 1, depth);
        if (format == "json") {
            tarnel::WriteTreeJson(std::cout, tree);
        } else if (format == "csv") {
            tarnel::WriteTreeCsv(std::cout, tree);
        } else {
            printText(tree, tree.root(), 0);
        }
    } else {
        session.currentTab = tab;
        session.Refresh();
        tarnel::ListControl& list = tab == tarnel::kTabContextIds
                                        ? static_cast<tarnel::ListControl&>(contextList)
                                        : uidList;
        if (format == "json") {
            tarnel::WriteListJson(std::cout, list);
        } else if (format == "csv") {
            tarnel::WriteListCsv(std::cout, list,
                                 tab == tarnel::kTabContextIds ? u"ContextId" : u"UID");
        } else {
            for (int row = 0; row < list.rowCount(); ++row) {
                std::cout << kto::toUtf8(list.columnText(row, 0)) << '\t'
                          << kto::toUtf8(list.columnText(row, 1)) << '\n';
            }
        }
    }
    session.ClearAll();
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever escapes (allocation, a failed write) ends the program with a message, not an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "tarnel-dump: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "tarnel-dump: unexpected error\n";
    }
    return 1;
}
