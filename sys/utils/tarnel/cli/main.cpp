// tarnel-dump: the browser's core with in-memory controls, printing one pane and exiting.
#include "BrowserSession.h"
#include "KtoNames.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "LevelFacts.h"
#include "ListFill.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "TarnelVersion.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

namespace {

using tarnel::MemoryTreeControl;
using tarnel::TreeItem;
using tarnel::dump::EntryFacts;
using Json = nlohmann::ordered_json;

constexpr char kUsage[] =
    "usage: tarnel-dump --pane directory|lhc|contextids|uids [--depth N] [--format text|json]"
    " [--base DN] [--store FILE] [--cache FILE] [--trace]\n";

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

// The JSON of a tree: every node's label, image and state, and beside them what the node stands
// for, read back from the store level by level.
class TreeJson {
public:
    TreeJson(const MemoryTreeControl& tree, KTO_DIR_ServiceInterface& directory)
        : tree_(tree), directory_(directory) {}

    Json level(TreeItem parent, std::u16string_view dn) {
        auto entries = tarnel::dump::ReadLevel(directory_, dn);
        return children(parent, &entries, nullptr);
    }

private:
    Json node(TreeItem item) const {
        const tarnel::NodeRecord* record = tree_.itemData(item);
        const int image = tree_.image(item);
        Json out;
        out["label"] = kto::toUtf8(tree_.label(item));
        out["image"] = image == tarnel::kNoImage ? tarnel::kImagePlaceholder : image;
        out["state"] = record ? Json(static_cast<int>(record->state)) : Json(nullptr);
        return out;
    }

    template <typename Facts>
    static std::optional<Facts> take(std::multimap<std::u16string, Facts>& facts,
                                     const std::u16string& label) {
        const auto found = facts.find(label);
        if (found == facts.end()) {
            return std::nullopt;
        }
        Facts taken = std::move(found->second);
        facts.erase(found);
        return taken;
    }

    // The nodes below an entry (or the root): entries of `entries`, attributes of `owner`.
    Json children(TreeItem parent, std::multimap<std::u16string, EntryFacts>* entries,
                  EntryFacts* owner) {
        Json nodes = Json::array();
        for (TreeItem item = tree_.firstChild(parent); item; item = tree_.nextSibling(item)) {
            Json out = node(item);
            const std::u16string label = tree_.label(item);
            const tarnel::NodeRecord* record = tree_.itemData(item);
            const auto entry =
                isEntry(tree_, item) && entries ? take(*entries, label) : std::nullopt;
            if (entry) {
                out["kind"] = "entry";
                out["dn"] = kto::toUtf8(entry->dn);
                out["name"] = kto::toUtf8(entry->name);
                out["class"] = kto::toUtf8(entry->className);
                out["tag"] = entry->tag;
                out["key"] = entry->key;
                EntryFacts facts = *entry;
                std::multimap<std::u16string, EntryFacts> below;
                if (record->state == tarnel::NodeState::EntryFilled) {
                    below = tarnel::dump::ReadLevel(directory_, facts.dn);
                }
                out["children"] = children(item, &below, &facts);
            } else if (record && record->state == tarnel::NodeState::Placeholder) {
                out["kind"] = "placeholder";
                out["children"] = Json::array();
            } else if (const auto attribute =
                           owner ? take(owner->attributes, label) : std::nullopt) {
                out["kind"] = "attribute";
                out["name"] = kto::toUtf8(attribute->name);
                out["type"] = attribute->type;
                out["flag"] = attribute->flag;
                out["children"] = values(item, attribute->hexValues);
            } else {
                out["children"] = children(item, nullptr, nullptr);
            }
            nodes.push_back(std::move(out));
        }
        return nodes;
    }

    Json values(TreeItem attribute, const std::vector<std::string>& hexValues) const {
        Json nodes = Json::array();
        std::size_t index = 0;
        for (TreeItem item = tree_.firstChild(attribute); item; item = tree_.nextSibling(item)) {
            Json out = node(item);
            out["kind"] = "value";
            if (index < hexValues.size()) {
                out["hex"] = hexValues[index++];
            }
            out["children"] = Json::array();
            nodes.push_back(std::move(out));
        }
        return nodes;
    }

    const MemoryTreeControl& tree_;
    KTO_DIR_ServiceInterface& directory_;
};

void printRows(tarnel::ListControl& list, bool json) {
    Json rows = Json::array();
    for (int row = 0; row < list.rowCount(); ++row) {
        const std::string text = kto::toUtf8(list.columnText(row, 0));
        const std::string dn = kto::toUtf8(list.columnText(row, 1));
        if (json) {
            rows.push_back({{"text", text}, {"dn", dn}});
        } else {
            std::cout << text << '\t' << dn << '\n';
        }
    }
    if (json) {
        std::cout << rows.dump(2) << '\n';
    }
}

// "main store: not a store (/srv/kto/main.db)": the source, the reason, and where it is.
void reportUnopened(const char* sourceTitle, const char16_t* sourceName) {
    KTO_DataSourceState state;
    KTO_GetDataSourceState(sourceName, state);
    std::cerr << "tarnel-dump: " << sourceTitle << ": ";
    if (state.location.empty()) {
        const bool fileExists = !state.file.empty() && std::filesystem::exists(state.file);
        std::cerr << (fileExists ? "no location configured in the data-source file"
                                 : "no data-source file");
        std::cerr << " (" << (state.file.empty() ? "none can be named" : state.file)
                  << "); --store and --cache name store files directly\n";
        return;
    }
    constexpr std::string_view kSqlite = "sqlite:";
    const std::string where = state.location.rfind(kSqlite, 0) == 0
                                  ? state.location.substr(kSqlite.size())
                                  : state.location;
    std::cerr << kto::statusText(state.lastOpen) << " (" << where << ")\n";
}

bool setLocation(const char16_t* sourceName, const std::optional<std::string>& file) {
    return !file || KTO_SetDataSourceLocation(sourceName, ("sqlite:" + *file).c_str()) == KTO_OK;
}

int run(int argc, char** argv) {
    CLI::App app("Prints one pane of the browser and exits", "tarnel-dump");
    std::string pane;
    int depth = 1;
    std::string format = "text";
    std::optional<std::string> base;
    std::optional<std::string> mainFile;
    std::optional<std::string> cacheFile;
    bool trace = false;
    const std::map<std::string, tarnel::BrowserTab> panes = {{"directory", tarnel::kTabDirectory},
                                                             {"lhc", tarnel::kTabLhc},
                                                             {"contextids", tarnel::kTabContextIds},
                                                             {"uids", tarnel::kTabUids}};
    app.set_version_flag("--version",
                         std::string("tarnel-dump ") + tarnel::kVersion + "\n" + tarnel::kLicence);
    app.add_option("--pane", pane, "The pane to print")
        ->required()
        ->check(CLI::IsMember({"directory", "lhc", "contextids", "uids"}));
    app.add_option("--depth", depth, "Tree levels to show (1: what the first fill shows)")
        ->check(CLI::Range(1, 1 << 20));
    app.add_option("--format", format, "text or json")->check(CLI::IsMember({"text", "json"}));
    app.add_option("--base", base,
                   "Start the tree or the list walk below this DN (as the lists write it)");
    app.add_option("--store", mainFile, "Read this store file as the main store");
    app.add_option("--cache", cacheFile, "Read this store file as the local host cache");
    app.add_flag("--trace", trace, "Write the trace line of each context node to standard error");
    try {
        app.parse(argc, argv);
        if (!setLocation(nullptr, mainFile) ||
            !setLocation(kto::names::kLocalHostCache, cacheFile)) {
            throw CLI::ValidationError("--store/--cache", "a store file must be named");
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "tarnel-dump: " << e.what() << '\n' << kUsage;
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
    const bool readsCache = tab == tarnel::kTabLhc;
    const char* sourceTitle = readsCache ? "local host cache" : "main store";
    KTO_PS_Directory& directory =
        *(readsCache ? session.cacheConnection().directory : session.mainConnection().directory);
    // Fills below a base DN, which the session's refresh does not do.
    tarnel::FillContext baseFill{directory, 1, &hooks};
    const bool json = format == "json";
    const auto fail = [&] {
        session.ClearAll();
        return 1;
    };
    if (!(readsCache ? session.cacheConnection() : session.mainConnection()).connected) {
        reportUnopened(sourceTitle, readsCache ? kto::names::kLocalHostCache : nullptr);
        return fail();
    }
    if (base) {
        const std::u16string baseDn = kto::toUtf16(*base);
        KTO_DIR_SearchHelper probe(directory, 1, baseDn.c_str(), 1, u"*", u"*");
        std::uint32_t count = 0;
        if (const KTO_STATUS status = probe.Search(count); status < 0) {
            std::cerr << "tarnel-dump: " << sourceTitle << ": " << kto::statusText(status)
                      << " (--base " << *base << ")\n";
            return fail();
        }
    }

    if (tab == tarnel::kTabDirectory || tab == tarnel::kTabLhc) {
        MemoryTreeControl& tree = tab == tarnel::kTabDirectory ? mainTree : cacheTree;
        const std::u16string baseDn = base ? kto::toUtf16(*base) : std::u16string();
        if (base) {
            // The first fill was of the root; the tree starts below the base instead.
            tarnel::ReleaseRecords(tree.root(), tree);
            tree.deleteAllItems();
            tarnel::FillTree(tree.root(), baseDn, tree, baseFill);
        }
        expandTo(session, tree, tree.root(), 1, depth);
        if (json) {
            std::cout << TreeJson(tree, directory).level(tree.root(), baseDn).dump(2) << '\n';
        } else {
            printText(tree, tree.root(), 0);
        }
    } else {
        tarnel::ListControl& list = tab == tarnel::kTabContextIds
                                        ? static_cast<tarnel::ListControl&>(contextList)
                                        : uidList;
        if (base) {
            const std::u16string baseDn = kto::toUtf16(*base);
            if (tab == tarnel::kTabContextIds) {
                tarnel::FillContextList(list, baseDn, baseFill);
            } else {
                tarnel::FillUidList(list, baseDn, baseFill);
            }
        } else {
            session.currentTab = tab;
            if (!session.Refresh().connected) {
                reportUnopened(sourceTitle, nullptr);
                return fail();
            }
        }
        printRows(list, json);
    }
    session.ClearAll();
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tarnel-dump: cannot write to standard output\n";
        return 1;
    }
    return 0;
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
