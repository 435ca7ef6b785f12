/*
 * Builds the sentences of the status bar and panes by picking a string table template and filling
 * in its numbered places. The public functions turn their figures, DNs and status codes into UTF-8
 * text with the small helpers at the top, then pass them to tableText, which looks the template up
 * and lets fillText put the values in. Longer messages are joined from several filled templates,
 * such as an outcome, a note that it is incomplete and the store. Nothing is kept between calls;
 * the progress sentences read the counters of a WalkJob at the moment they are asked.
 */
#include "StatusText.h"

#include "KtoText.h"
#include "KtoValue.h"
#include "Strings.h"
#include "VisibleText.h"
#include "WalkJob.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace tarnel {

namespace {

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

// Keeps one decimal, so 12.34 becomes "12.3". snprintf cuts a text too long for the buffer instead
// of writing past it.
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// Both branches are views, so a DN without hidden characters is converted with no marked text made
// for it. What VisibleText returns lives until the end of the whole expression, so the view of it
// holds while toUtf8 reads; don't move that view into a variable of its own.
std::string shown(std::u16string_view dn) {
    return kto::toUtf8(HasHiddenCharacters(dn)
                           ? std::u16string_view(VisibleText(dn, ControlCharacters::Symbols))
                           : dn);
}

std::string failureText(KTO_STATUS status) {
    return std::string(kto::statusText(status));
}

// Folds any number outside kTabDirectory to kTabSearch into kTabUids, so the callers' switches and
// id sums see only numbers in that range. A tab added outside the two ends would be taken for the
// UIDs tab until this check is widened.
int tabIndex(int tab) {
    return tab >= kTabDirectory && tab <= kTabSearch ? tab : kTabUids;
}

std::string statisticsPlace(std::u16string_view base) {
    return base.empty() ? tableText(res::kStringStatisticsWholeStore) : shown(base);
}

// The cancel flag is read anew on each call, so the wording changes with the first progress text
// asked for after a stop, while the walk may still be winding down.
std::string doingText(const WalkJob& job) {
    return tableText(job.cancel.load() ? res::kStringWalkStopping : res::kStringWalkReading);
}

} // namespace

std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> values) {
    // An initializer_list can't be indexed, so the views are copied into a vector; the texts they
    // point to are not.
    const std::vector<std::string_view> value(values);
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length test comes first, so a pattern ending in "{1" is never read past its end and
        // is copied as written.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '0');
            // With two values, "{2}" fails this test and falls through, to be copied character by
            // character.
            if (index < value.size()) {
                text += value[index];
                // Skips the digit and the brace, and the loop's own step passes to what follows.
                // For "{0} of {1}" with "3" and "7", i goes from 0 to 2 and then 3, and the text
                // ends as "3 of 7". The inserted value is never scanned, so braces in it stay.
                i += 2;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

std::string tableText(int id, std::initializer_list<std::string_view> values) {
    return fillText(res::StringText(id), values);
}

std::string tabName(int tab) {
    const int index = tabIndex(tab);
    // The sum needs the string ids of these tabs to run in the same order as the tab numbers,
    // without gaps. Search has an id of its own and is picked out before the sum.
    return tableText(index == kTabSearch ? res::kStringTabSearch
                                         : res::kStringTabDirectory + index);
}

std::string listHint(int tab) {
    switch (tabIndex(tab)) {
    case kTabContextIds:
        return tableText(res::kStringListHintContextIds);
    case kTabUids:
        return tableText(res::kStringListHintUids);
    case kTabCompare:
        return tableText(res::kStringListHintCompare);
    case kTabSearch:
        return tableText(res::kStringSearchHint);
    default:
        return {};
    }
}

std::string unreadListStatus(int tab, std::string_view store, std::string_view cacheStore) {
    switch (tabIndex(tab)) {
    case kTabContextIds:
        return tableText(res::kStringUnreadContextIds, {store});
    case kTabUids:
        return tableText(res::kStringUnreadUids, {store});
    case kTabCompare:
        return tableText(res::kStringUnreadCompare, {store, cacheStore});
    default:
        return {};
    }
}

std::string storeStateText(KTO_STATUS got, const KTO_DataSourceState& state) {
    if (got != KTO_OK || state.location.empty()) {
        // A file the library would have read, but nobody wrote, is not worth naming.
        std::error_code unreadable;
        // A reported problem is enough to name the file; otherwise it must exist. The error_code
        // overload doesn't throw, and a file whose existence can't be determined counts as not
        // written.
        const bool written =
            !state.file.empty() &&
            (!state.fileProblem.empty() ||
             std::filesystem::exists(std::filesystem::u8path(state.file), unreadable));
        return !written ? tableText(res::kStringNotSetUp)
               : !state.fileProblem.empty()
                   ? tableText(res::kStringDataSourceFileProblem, {state.file, state.fileProblem})
                   : tableText(res::kStringNoLocation, {state.file});
    }
    std::string_view where = state.location;
    constexpr std::string_view kFileScheme = "sqlite:";
    // substr shortens its count to what is there, so a location shorter than the scheme just fails
    // to match. "sqlite:/data/a.db" is shown as "/data/a.db", and other locations stay whole.
    if (where.substr(0, kFileScheme.size()) == kFileScheme) {
        where.remove_prefix(kFileScheme.size());
    }
    if (state.lastOpen < 0) {
        return tableText(res::kStringLocationFailed, {where, failureText(state.lastOpen)});
    }
    return std::string(where);
}

std::string refreshStatus(int tab, bool rows, const BrowserSession::RefreshResult& result,
                          double seconds, std::string_view changes, std::string_view store) {
    const std::string name = tabName(tab);
    std::string status;
    // A missing connection is told before a cancel, and only a refresh that ended neither way
    // gives its counts. A failure then adds to that sentence instead of replacing it, because the
    // entries read before it were still added.
    if (!result.connected) {
        status = tableText(res::kStringRefreshNotConnected, {name});
    } else if (result.cancelled) {
        status = tableText(res::kStringRefreshCancelled, {name, secondsText(seconds)});
    } else {
        status = tableText(rows ? res::kStringRefreshRowsAdded : res::kStringRefreshEntriesAdded,
                           {name, number(result.added), changes, secondsText(seconds)});
        if (result.failure < 0) {
            status += tableText(res::kStringIncomplete, {failureText(result.failure)});
        }
    }
    // The pieces are joined with nothing between them, so any space or punctuation has to come
    // from the templates.
    return status + tableText(res::kStringOfStore, {store});
}

std::string changesText(std::size_t added, std::size_t gone) {
    return tableText(res::kStringRefreshChanges, {number(added), number(gone)});
}

std::string expansionCancelledStatus(int tab, std::u16string_view dn, double seconds) {
    return tableText(res::kStringExpansionCancelled,
                     {tabName(tab), shown(dn), secondsText(seconds)});
}

std::string expansionIncompleteStatus(int tab, std::u16string_view dn, KTO_STATUS failure) {
    return tableText(res::kStringExpansionIncomplete,
                     {tabName(tab), shown(dn), failureText(failure)});
}

std::string expansionReadStatus(int tab, std::size_t added, std::u16string_view dn,
                                double seconds) {
    return tableText(res::kStringExpansionRead,
                     {tabName(tab), number(added), shown(dn), secondsText(seconds)});
}

std::string walkName(const WalkJob& job) {
    switch (job.kind) {
    case WalkJob::Kind::Statistics:
        return tableText(res::kStringWalkStatistics);
    case WalkJob::Kind::Expansion:
        return shown(job.base);
    // List, compare, tree and search walks go by the name of their tab.
    default:
        return tabName(job.tab);
    }
}

std::string walkBusyStatus(int inTab, const WalkJob& job) {
    return inTab < 0 ? tableText(res::kStringWalkBusy, {walkName(job)})
                     : tableText(res::kStringWalkBusyInTab, {tabName(inTab), walkName(job)});
}

std::string walkStartedStatus(const WalkJob& job) {
    return tableText(res::kStringWalkStarted, {walkName(job)});
}

std::string walkProgressStatus(const WalkJob& job) {
    const std::string doing = doingText(job);
    // The entries are read here and the rows later, in the case that shows them, so the two
    // figures of a running walk may be from slightly different moments.
    const std::string entries = number(job.entries.load());
    switch (job.kind) {
    case WalkJob::Kind::List:
        return tableText(res::kStringListProgress,
                         {tabName(job.tab), doing, entries, number(job.rows.load())});
    case WalkJob::Kind::Compare:
        return tableText(res::kStringCompareProgress, {doing, entries});
    case WalkJob::Kind::Tree:
        return tableText(res::kStringTreeProgress, {tabName(job.tab), doing, entries});
    case WalkJob::Kind::Expansion:
        return tableText(res::kStringExpansionProgress,
                         {tabName(job.tab), shown(job.base), doing, entries});
    case WalkJob::Kind::Statistics:
        return tableText(res::kStringStatisticsProgress,
                         {statisticsPlace(job.base), doing, entries});
    case WalkJob::Kind::Search:
        return tableText(res::kStringSearchReading, {doing, entries, number(job.rows.load())});
    }
    return {};
}

std::string damagedRowsText(std::uint64_t rows) {
    return tableText(res::kStringDamagedRowsSkipped, {number(rows)});
}

std::string compareStatus(KTO_STATUS openFailure, bool cacheFailedToOpen,
                          const CompareResult& compared, double seconds, std::string_view store,
                          std::string_view cacheStore) {
    std::string status;
    // The failed open is looked at first, and `compared` is then not read at all.
    if (openFailure < 0) {
        status = tableText(cacheFailedToOpen ? res::kStringCompareCacheNotOpened
                                             : res::kStringCompareMainNotOpened,
                           {failureText(openFailure)});
    } else if (compared.end == CompareEnd::Cancelled) {
        status = tableText(res::kStringCompareCancelled, {secondsText(seconds)});
    } else {
        status = tableText(
            res::kStringCompareDone,
            {number(compared.rows.size()), number(compared.entriesRead), secondsText(seconds)});
        if (compared.end == CompareEnd::Failed) {
            // The rows found before the failure stay, said to be a part only.
            status += tableText(compared.failedInCache ? res::kStringCompareIncompleteInCache
                                                       : res::kStringCompareIncompleteInMain,
                                {failureText(compared.status)});
        }
    }
    return status + tableText(res::kStringOfStores, {store, cacheStore});
}

// A walk that failed after 500 entries still has figures to show, one that failed at 0 has none,
// and a cancelled one has none however far it came.
bool statisticsHaveFigures(KTO_STATUS openFailure, const SubtreeStats& stats) {
    return openFailure >= 0 && stats.end != CompareEnd::Cancelled &&
           !(stats.end == CompareEnd::Failed && stats.entries == 0);
}

std::string statisticsStatus(KTO_STATUS openFailure, const SubtreeStats& stats,
                             std::u16string_view base, double seconds) {
    if (openFailure < 0) {
        return tableText(res::kStringStatisticsNotOpened, {failureText(openFailure)});
    }
    const std::string where = statisticsPlace(base);
    if (stats.end == CompareEnd::Cancelled) {
        return tableText(res::kStringStatisticsCancelled, {where, secondsText(seconds)});
    }
    // Failed opens and cancels have returned above, so this catches only a walk that failed before
    // its first entry. A failed walk that gets past here has a count, which is shown with the
    // incomplete note added.
    if (!statisticsHaveFigures(openFailure, stats)) {
        return tableText(res::kStringStatisticsFailed, {where, failureText(stats.status)});
    }
    std::string status =
        tableText(res::kStringStatisticsDone, {where, number(stats.entries), secondsText(seconds)});
    if (stats.end == CompareEnd::Failed) {
        status += tableText(res::kStringIncomplete, {failureText(stats.status)});
    }
    return status;
}

std::string storeNotOpenedStatus(KTO_STATUS status) {
    return tableText(res::kStringStoreNotOpened, {failureText(status)});
}

std::string notExportedStatus(std::string_view why) {
    return tableText(res::kStringNotExported, {why});
}

// Both templates get the count as {0} and the path as {1}, so they must number their places alike.
std::string exportedStatus(std::size_t written, bool nodes, std::string_view path) {
    return tableText(nodes ? res::kStringExportedNodes : res::kStringExportedRows,
                     {number(written), path});
}

std::string goToFailedStatus(bool notADn, std::u16string_view dn) {
    return tableText(notADn ? res::kStringNotADn : res::kStringNoEntryNamed, {shown(dn)});
}

std::string findRowsShownText(std::size_t shownRows, std::size_t rows) {
    return tableText(res::kStringFindRowsShown, {number(shownRows), number(rows)});
}

std::string findNotFoundText() {
    return tableText(res::kStringFindNotFound);
}

} // namespace tarnel
