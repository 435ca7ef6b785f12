// The window's sentences of the status bar and of its panes, in UTF-8, each from its template in
// the string table, so that a translation could follow. DNs come as the store holds them and are
// shown with their hidden characters marked.
#pragma once

#include "BrowserSession.h"
#include "KtoDirect.h"
#include "StoreCompare.h"
#include "SubtreeStats.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnel {

struct WalkJob;

// `pattern` with each "{N}" (one digit) replaced by the Nth of `values`, once: a value that
// holds "{0}" stays as it is. A "{N}" beyond the values, or any other brace, stays as written.
std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> values);

// The template of `id` in the string table, filled.
std::string tableText(int id, std::initializer_list<std::string_view> values = {});

// A tab's name; any other number is taken for the UIDs tab.
std::string tabName(int tab);

// What a list says in itself until it is read (empty for the trees).
std::string listHint(int tab);
// The word of a list tab not refreshed yet: how to fill it, and which store it reads (the
// compare: `store` is the main store's state, `cacheStore` the cache's).
std::string unreadListStatus(int tab, std::string_view store, std::string_view cacheStore = {});

// Which store a data source names, or why it names none: `got` is what KTO_GetDataSourceState
// answered.
std::string storeStateText(KTO_STATUS got, const KTO_DataSourceState& state);

// A tab's refresh: what was added (rows of a list, else entries), what changed (changesText),
// and in which store (storeStateText).
std::string refreshStatus(int tab, bool rows, const BrowserSession::RefreshResult& result,
                          double seconds, std::string_view changes, std::string_view store);
std::string changesText(std::size_t added, std::size_t gone);

// The end of an expansion that read the level below `dn`: stopped, failed below, or read.
std::string expansionCancelledStatus(int tab, std::u16string_view dn, double seconds);
std::string expansionIncompleteStatus(int tab, std::u16string_view dn, KTO_STATUS failure);
std::string expansionReadStatus(int tab, std::size_t added, std::u16string_view dn, double seconds);

// What a walk is called while it runs: Statistics, the DN an expansion opens, or its tab.
std::string walkName(const WalkJob& job);
// A second walk asked for while `job` runs (inTab: the tab that asked, or negative for none).
std::string walkBusyStatus(int inTab, const WalkJob& job);
// A running walk: its first word once it has taken long enough to show, then its progress.
std::string walkStartedStatus(const WalkJob& job);
std::string walkProgressStatus(const WalkJob& job);
// What a pane lacks because its store's rows were damaged, said after its status.
std::string damagedRowsText(std::uint64_t rows);

// The compare's end; `store` and `cacheStore` are the two stores' states.
std::string compareStatus(KTO_STATUS openFailure, bool cacheFailedToOpen,
                          const CompareResult& compared, double seconds, std::string_view store,
                          std::string_view cacheStore);

// Whether the statistics have figures to show in the details panel.
bool statisticsHaveFigures(KTO_STATUS openFailure, const SubtreeStats& stats);
// The statistics' end, of the subtree below `base` (empty: the whole store).
std::string statisticsStatus(KTO_STATUS openFailure, const SubtreeStats& stats,
                             std::u16string_view base, double seconds);

// The files: an open that failed, an export that failed or wrote `written` nodes or rows.
std::string storeNotOpenedStatus(KTO_STATUS status);
std::string notExportedStatus(std::string_view why);
std::string exportedStatus(std::size_t written, bool nodes, std::string_view path);

// Go to DN that found nothing: the text was no DN, or no entry has it.
std::string goToFailedStatus(bool notADn, std::u16string_view dn);

// The find bar's word: how many rows a filter leaves, or that a search found none.
std::string findRowsShownText(std::size_t shown, std::size_t rows);
std::string findNotFoundText();

} // namespace tarnel
