// tarnel-dump: the browser's core with in-memory controls, printing one pane and exiting.
#include "BrowserSession.h"
#include "KtoNames.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "ListFill.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "PaneExport.h"
#include "ProgramStart.h"
#include "Scratch.h"
#include "SearchDump.h"
#include "StoreCompare.h"
#include "SubtreeExport.h"
#include "SubtreeStats.h"
#include "TarnelVersion.h"
#include "TextWriter.h"
#include "TreeJson.h"
#include "Utf8Path.h"
#include "VisibleText.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using tarnel::MemoryTreeControl;
using tarnel::TreeItem;

constexpr char kUsage[] =
    "usage: tarnel-dump --pane directory|lhc|contextids|uids|compare [--depth N]"
    " [--format text|csv|json] [--base DN] [--store FILE] [--cache FILE] [--trace]\n"
    "       tarnel-dump --stats [--base DN] [--store FILE]\n"
    "       tarnel-dump --search FILTER [--base DN] [--scope base|one|sub] [--in main|cache]"
    " [--format text|csv|json] [--store FILE] [--cache FILE]\n";

bool isEntry(const MemoryTreeControl& tree, TreeItem item) {
    const tarnel::NodeRecord* record = tree.itemData(item);
    return record && (record->state == tarnel::NodeState::EntryUnfilled ||
                      record->state == tarnel::NodeState::EntryFilled);
}

// Expands, in the tree's order, every entry node above `depth`, as a person clicking down the
// tree would: each through the session's expansion handler. The walk keeps its own stack, one
// slot a level, so a store of any depth cannot overflow the program's.
void expandTo(tarnel::BrowserSession& session, MemoryTreeControl& tree, TreeItem parent, int level,
              int depth) {
    std::vector<std::pair<TreeItem, int>> next{{tree.firstChild(parent), level}};
    while (!next.empty()) {
        const auto [item, itemLevel] = next.back();
        if (!item) {
            next.pop_back();
            continue;
        }
        next.back().first = tree.nextSibling(item);
        if (itemLevel < depth && isEntry(tree, item)) {
            session.OnExpanding(tree, item);
            next.emplace_back(tree.firstChild(item), itemLevel + 1);
        }
    }
}

// Text for a terminal: a store's hidden characters are shown as "\x1B" or "\u202E", never sent.
void appendShown(std::string& out, std::u16string_view text) {
    // Printable ASCII, as most labels are, is its own UTF-8 and hides nothing.
    const auto printable = [](char16_t unit) { return unit >= 0x20 && unit < 0x7F; };
    if (std::all_of(text.begin(), text.end(), printable)) {
        const std::size_t at = out.size();
        out.resize(at + text.size());
        std::transform(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                       [](char16_t unit) { return static_cast<char>(unit); });
        return;
    }
    if (!tarnel::HasHiddenCharacters(text)) {
        kto::appendUtf8(out, text);
    } else {
        kto::appendUtf8(out, tarnel::VisibleText(text, tarnel::ControlCharacters::Escapes));
    }
}

// Lines gathered into large writes: half a million lines written one by one through the
// stream cost more than reading them.
class LineBuffer {
public:
    explicit LineBuffer(std::ostream& out) : out_(out) { text_.reserve(2 * kFlushAt); }
    ~LineBuffer() { flush(); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    std::string& text() { return text_; }
    void endLine() {
        text_.push_back('\n');
        if (text_.size() >= kFlushAt) {
            flush();
        }
    }
    void flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    std::ostream& out_;
    std::string text_;
};

void printText(const MemoryTreeControl& tree, TreeItem parent) {
    LineBuffer lines(std::cout);
    std::vector<std::pair<TreeItem, std::size_t>> next{{tree.firstChild(parent), 0}};
    while (!next.empty()) {
        const auto [item, level] = next.back();
        if (!item) {
            next.pop_back();
            continue;
        }
        next.back().first = tree.nextSibling(item);
        lines.text().append(2 * level, ' ');
        appendShown(lines.text(), tree.labelView(item));
        lines.endLine();
        next.emplace_back(tree.firstChild(item), level + 1);
    }
}

// Whether --trace was given: a failed open's own words from SQLite or the server follow its
// message.
bool traceOpenFailures = false;

// What a pane prints while it still reads the store, held back until all of it has been read:
// nothing goes to standard output from a pane that fails part way. In an unnamed temporary
// file, as the JSON of a tree can be many times the size of the tree; in memory only when no
// such file can be made.
class HeldOutput {
public:
    HeldOutput() : file_("tarnel-dump-") {}
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    std::ostream& stream() {
        return file_.isOpen() ? static_cast<std::ostream&>(file_.stream()) : memory_;
    }

    // Sends what was held to standard output; false when it could not be kept or sent.
    bool send() {
        std::iostream& held =
            file_.isOpen() ? static_cast<std::iostream&>(file_.stream()) : memory_;
        held.flush();
        if (!held) {
            std::cerr << "tarnel-dump: cannot hold the output until the pane is read\n";
            return false;
        }
        if (file_.isOpen()) {
            file_.stream().seekg(0);
        }
        if (held.rdbuf()->sgetc() != std::char_traits<char>::eof()) {
            std::cout << held.rdbuf(); // would mark standard output failed for nothing to copy
        }
        return true;
    }

private:
    platform::ScratchFile file_;
    std::stringstream memory_;
};

// "main store: not a store (/srv/kto/main.db)": the source, the reason, and where it is.
void reportUnopened(const char* sourceTitle, const char16_t* sourceName) {
    KTO_DataSourceState state;
    KTO_GetDataSourceState(sourceName, state);
    std::cerr << "tarnel-dump: " << sourceTitle << ": ";
    if (state.location.empty()) {
        const bool fileExists =
            !state.file.empty() && std::filesystem::exists(platform::pathFromUtf8(state.file));
        std::cerr << (!state.fileProblem.empty() ? "data-source file not read: " + state.fileProblem
                      : fileExists ? std::string("no location configured in the data-source file")
                                   : std::string("no data-source file"));
        std::cerr << " (" << (state.file.empty() ? "none can be named" : state.file)
                  << "); --store and --cache name store files directly\n";
        return;
    }
    constexpr std::string_view kSqlite = "sqlite:";
    const std::string where = state.location.rfind(kSqlite, 0) == 0
                                  ? state.location.substr(kSqlite.size())
                                  : state.location;
    std::cerr << kto::statusText(state.lastOpen) << " (" << where << ")\n";
    if (traceOpenFailures && !state.detail.empty()) {
        std::cerr << "tarnel-dump: " << sourceTitle << ": " << state.detail << '\n';
    }
}

// True, said on standard error, when reading the pane left damaged rows of the store out: the
// pane would look whole while it is not.
bool skippedDamagedRows(const char* sourceTitle, const KTO_DIR_ServiceInterface& directory) {
    const std::uint64_t skipped = directory.DamagedRowsSkipped();
    if (skipped == 0) {
        return false;
    }
    std::cerr << "tarnel-dump: " << sourceTitle << ": " << skipped
              << " damaged rows skipped (ktostore check names them)\n";
    return true;
}

// A connection of the program's own: the compare and the statistics fill no pane.
struct OwnConnection {
    KTO_PS_Directory directory;
    bool connected = false;
    explicit OwnConnection(const char16_t* source)
        : connected(directory.OpenDataSource(source, 0, 0) >= 0) {}
};

// The cache against the main store, below `base` (the root when empty).
int printCompare(const std::u16string& base, const std::string& format) {
    OwnConnection mainStore(nullptr);
    if (!mainStore.connected) {
        reportUnopened("main store", nullptr);
        return 1;
    }
    OwnConnection cache(kto::names::kLocalHostCache);
    if (!cache.connected) {
        reportUnopened("local host cache", kto::names::kLocalHostCache);
        return 1;
    }
    const tarnel::CompareResult result =
        tarnel::CompareStores(mainStore.directory, cache.directory, base, {});
    if (result.end != tarnel::CompareEnd::Done) {
        std::cerr << "tarnel-dump: " << (result.failedInCache ? "local host cache" : "main store")
                  << ": " << kto::statusText(result.status);
        if (!base.empty()) {
            std::cerr << " (--base " << kto::toUtf8(base) << ")";
        }
        std::cerr << '\n';
        return 1;
    }
    const bool mainSkipped = skippedDamagedRows("main store", mainStore.directory);
    if (skippedDamagedRows("local host cache", cache.directory) || mainSkipped) {
        return 1;
    }
    if (format == "json") {
        tarnel::WriteDifferencesJson(std::cout, result.rows);
    } else if (format == "csv") {
        tarnel::WriteDifferencesCsv(std::cout, result.rows);
    } else {
        LineBuffer lines(std::cout);
        for (const tarnel::Difference& row : result.rows) {
            kto::appendUtf8(lines.text(), tarnel::DifferenceKindText(row.kind));
            lines.text().push_back('\t');
            appendShown(lines.text(), row.dn);
            lines.text().push_back('\t');
            appendShown(lines.text(), row.attribute);
            lines.endLine();
        }
    }
    return 0;
}

// What the subtree below `base` in the main store holds, as JSON.
int printStats(const std::u16string& base) {
    OwnConnection mainStore(nullptr);
    if (!mainStore.connected) {
        reportUnopened("main store", nullptr);
        return 1;
    }
    const tarnel::SubtreeStats stats = tarnel::CollectSubtreeStats(mainStore.directory, base, {});
    if (stats.end != tarnel::CompareEnd::Done) {
        std::cerr << "tarnel-dump: main store: " << kto::statusText(stats.status);
        if (!base.empty()) {
            std::cerr << " (--base " << kto::toUtf8(base) << ")";
        }
        std::cerr << '\n';
        return 1;
    }
    if (skippedDamagedRows("main store", mainStore.directory)) {
        return 1;
    }
    tarnel::WriteSubtreeStatsJson(std::cout, stats, base);
    std::cout << '\n';
    return 0;
}

// A tree pane as JSON, straight from the store: the nodes the tree would hold with every entry
// above `depth` opened, each level read once and each entry's attributes written as they are
// read; nothing of it is printed unless all of it was read.
int printTreeJson(bool cache, const std::optional<std::string>& base, int depth) {
    const char16_t* source = cache ? kto::names::kLocalHostCache : nullptr;
    const char* sourceTitle = cache ? "local host cache" : "main store";
    OwnConnection store(source);
    if (!store.connected) {
        reportUnopened(sourceTitle, source);
        return 1;
    }
    const std::u16string baseDn = base ? kto::toUtf16(*base) : std::u16string();
    if (base) {
        KTO_DIR_SearchHelper probe(store.directory, 1, baseDn.c_str(), 1, u"*", u"*");
        std::uint32_t count = 0;
        if (const KTO_STATUS status = probe.Search(count); status < 0) {
            std::cerr << "tarnel-dump: " << sourceTitle << ": " << kto::statusText(status)
                      << " (--base " << *base << ")\n";
            return 1;
        }
    }
    HeldOutput held;
    const tarnel::SubtreeExportResult result = tarnel::WriteSubtree(
        held.stream(), store.directory, baseDn, depth, tarnel::ExportFormat::Json);
    if (result.status < 0) {
        std::cerr << "tarnel-dump: " << sourceTitle
                  << ": incomplete: " << kto::statusText(result.status) << '\n';
        return 1;
    }
    if (skippedDamagedRows(sourceTitle, store.directory) || !held.send()) {
        return 1;
    }
    return 0;
}

// Standard output flushed; a write that failed turns a success into a failure.
int finish(int status) {
    std::cout.flush();
    if (status == 0 && !std::cout) {
        std::cerr << "tarnel-dump: cannot write to standard output\n";
        return 1;
    }
    return status;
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
    bool stats = false;
    const std::map<std::string, tarnel::BrowserTab> panes = {{"directory", tarnel::kTabDirectory},
                                                             {"lhc", tarnel::kTabLhc},
                                                             {"contextids", tarnel::kTabContextIds},
                                                             {"uids", tarnel::kTabUids}};
    app.set_version_flag("--version",
                         std::string("tarnel-dump ") + tarnel::kVersion + "\n" + tarnel::kLicence);
    CLI::Option* paneOption =
        app.add_option("--pane", pane,
                       "The pane to print (compare: the cache against the main store)")
            ->check(CLI::IsMember({"directory", "lhc", "contextids", "uids", "compare"}));
    app.add_option("--depth", depth, "Tree levels to show (1: what the first fill shows)")
        ->check(CLI::Range(1, 1 << 20));
    app.add_option("--format", format, "text, csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    app.add_option("--base", base,
                   "Start the tree or the list walk below this DN (as the lists write it)");
    app.add_option("--store", mainFile, "Read this store file as the main store");
    app.add_option("--cache", cacheFile, "Read this store file as the local host cache");
    app.add_flag("--trace", trace, "Write the trace line of each context node to standard error");
    app.add_flag("--stats", stats, "Print, as JSON, what the subtree below --base holds")
        ->excludes(paneOption);
    std::optional<std::string> search;
    std::string scope = "sub";
    std::string searchIn = "main";
    app.add_option("--search", search, "Print the entries a filter or plain words match")
        ->excludes(paneOption);
    app.add_option("--scope", scope, "The search's scope below --base")
        ->check(CLI::IsMember({"base", "one", "sub"}));
    app.add_option("--in", searchIn, "The store the search reads")
        ->check(CLI::IsMember({"main", "cache"}));
    try {
        app.parse(argc, argv);
        if (pane.empty() && !stats && !search) {
            throw CLI::RequiredError("--pane or --stats");
        }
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

    if (format != "json") {
        tarnel::SetControlCharacters(tarnel::ControlCharacters::Escapes);
    }
    if (search) {
        return finish(tarnel::PrintSearch(
            {*search, base.value_or(std::string()), scope, searchIn == "cache", format}));
    }
    if (stats || pane == "compare") {
        const std::u16string baseDn = base ? kto::toUtf16(*base) : std::u16string();
        return finish(stats ? printStats(baseDn) : printCompare(baseDn, format));
    }

    tarnel::BrowserHooks hooks;
    hooks.message = [](std::u16string_view text) { std::cerr << kto::toUtf8(text) << '\n'; };
    if (trace) {
        hooks.trace = [](std::u16string_view line) { std::cerr << kto::toUtf8(line); };
        traceOpenFailures = true;
    }
    if (format == "json" && (pane == "directory" || pane == "lhc")) {
        return finish(printTreeJson(pane == "lhc", base, depth));
    }
    MemoryTreeControl mainTree;
    MemoryTreeControl cacheTree;
    tarnel::MemoryListControl contextList;
    tarnel::MemoryListControl uidList;
    tarnel::BrowserSession session({mainTree, cacheTree, contextList, uidList}, hooks);
    const tarnel::BrowserTab tab = panes.at(pane);
    const bool tree = tab == tarnel::kTabDirectory || tab == tarnel::kTabLhc;
    const bool readsCache = tab == tarnel::kTabLhc;
    const char* sourceTitle = readsCache ? "local host cache" : "main store";
    const auto fail = [&] {
        session.ClearAll();
        return 1;
    };
    // Only the pane printed is read: a tree's first fill, a list's walk from the root, or, below
    // a base, the connection alone.
    session.currentTab = tab;
    const bool connected = tree || !base ? session.Refresh().connected : session.BeginListRefresh();
    if (!connected) {
        reportUnopened(sourceTitle, readsCache ? kto::names::kLocalHostCache : nullptr);
        return fail();
    }
    KTO_PS_Directory& directory = session.directoryOf(tab);
    // Fills below a base DN, which the session's refresh does not do.
    tarnel::FillContext baseFill{directory, 1, &hooks};
    const std::u16string baseDn = base ? kto::toUtf16(*base) : std::u16string();
    if (base) {
        KTO_DIR_SearchHelper probe(directory, 1, baseDn.c_str(), 1, u"*", u"*");
        std::uint32_t count = 0;
        if (const KTO_STATUS status = probe.Search(count); status < 0) {
            std::cerr << "tarnel-dump: " << sourceTitle << ": " << kto::statusText(status)
                      << " (--base " << *base << ")\n";
            return fail();
        }
    }

    if (tree) {
        MemoryTreeControl& shown = tab == tarnel::kTabDirectory ? mainTree : cacheTree;
        if (base) {
            // The first fill was of the root; the tree starts below the base instead.
            shown.deleteAllItems();
            tarnel::FillTree(shown.root(), baseDn, shown, baseFill);
        }
        expandTo(session, shown, shown.root(), 1, depth);
    } else if (base) {
        if (tab == tarnel::kTabContextIds) {
            tarnel::FillContextList(contextList, baseDn, baseFill);
        } else {
            tarnel::FillUidList(uidList, baseDn, baseFill);
        }
    }
    // A search that failed part way: the pane is a part only, and none of it is printed.
    KTO_STATUS failure = baseFill.failure < 0 ? baseFill.failure : session.lastRefresh(tab).failure;
    if (failure == KTO_OK && skippedDamagedRows(sourceTitle, directory)) {
        return fail(); // what was read is a part only, as of a failed search
    }
    if (failure == KTO_OK && tree) {
        MemoryTreeControl& shown = tab == tarnel::kTabDirectory ? mainTree : cacheTree;
        if (format == "csv") {
            tarnel::WriteTreeCsv(std::cout, shown);
        } else {
            printText(shown, shown.root());
        }
    } else if (failure == KTO_OK) {
        const tarnel::ListControl& list = tab == tarnel::kTabContextIds
                                              ? static_cast<tarnel::ListControl&>(contextList)
                                              : uidList;
        if (format == "json") {
            tarnel::WriteListJson(std::cout, list);
        } else if (format == "csv") {
            tarnel::WriteListCsv(std::cout, list,
                                 tab == tarnel::kTabContextIds ? u"ContextId" : u"UID");
        } else {
            LineBuffer lines(std::cout);
            for (int row = 0; row < list.rowCount(); ++row) {
                appendShown(lines.text(), list.columnText(row, 0));
                lines.text().push_back('\t');
                appendShown(lines.text(), list.columnText(row, 1));
                lines.endLine();
            }
        }
    }
    session.ClearAll();
    if (failure < 0) {
        std::cerr << "tarnel-dump: " << sourceTitle << ": incomplete: " << kto::statusText(failure)
                  << '\n';
        return 1;
    }
    return finish(0);
}

} // namespace

int main(int argc, char** argv) {
    // Whatever escapes (allocation, a failed write) ends the program with a message, not an abort.
    try {
        platform::ProgramStart start(argc, argv);
        return run(start.argc(), start.argv());
    } catch (const std::exception& error) {
        std::cerr << "tarnel-dump: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "tarnel-dump: unexpected error\n";
    }
    return 1;
}
