/*
 * Runs one store walk on the calling thread and leaves what it found in the job's fields. run()
 * picks the walk by `kind`; each walk opens connections of its own, gives up if one fails to open,
 * and otherwise lets the reading code see `cancel` and report progress. The atomic counters may be
 * read meanwhile, but the plain result fields only once `done` is seen or the thread is joined.
 */
#include "WalkJob.h"

#include "KtoNames.h"
#include "TreeFill.h"

namespace tarnel {

WalkJob::~WalkJob() = default;

void WalkJob::run() {
    switch (kind) {
    case Kind::List:
        runList();
        break;
    case Kind::Compare:
        runCompare();
        break;
    case Kind::Statistics:
        runStatistics();
        break;
    case Kind::Tree:
    case Kind::Expansion:
        runTree();
        break;
    case Kind::Search:
        runSearch();
        break;
    }
    // Set last, with release order: a thread that loads `done` with acquire and sees true also
    // sees the plain fields written before it.
    done.store(true, std::memory_order_release);
}

KeepGoing WalkJob::keepGoing() {
    // The walk calls this with the count read so far, and false asks it to stop. Relaxed order is
    // enough, because neither the counter nor the flag announces other data.
    return [this](std::size_t read) {
        entries.store(read, std::memory_order_relaxed);
        return !cancel.load(std::memory_order_relaxed);
    };
}

void WalkJob::runList() {
    KTO_PS_Directory directory; // the window's connection stays the window's
    if (const KTO_STATUS status = directory.OpenDataSource(nullptr, 0, 0); status < 0) {
        result.end = WalkEnd::Incomplete;
        result.failure = status;
        return;
    }
    WalkSignals signals;
    signals.cancel = &cancel;
    signals.progress = [this](const WalkProgress& progress) {
        entries.store(progress.entries, std::memory_order_relaxed);
        rows.store(progress.rows, std::memory_order_relaxed);
    };
    result = BrowserSession::WalkList(tab, directory, signals);
    damagedRows = directory.DamagedRowsSkipped();
    directory.CloseDataSource();
    // A cancelled walk holds only part of the list, so comparing it could report differences that
    // are not there.
    if (compare && result.end != WalkEnd::Cancelled) {
        changes = CompareRows(before, result.rows);
    }
    // Swapping with an empty vector gives the digests' memory back; clear() would keep the
    // capacity.
    std::vector<std::uint64_t>().swap(before);
}

void WalkJob::runCompare() {
    KTO_PS_Directory mainStore;
    KTO_PS_Directory cache;
    if (const KTO_STATUS status = mainStore.OpenDataSource(nullptr, 0, 0); status < 0) {
        openFailure = status;
        return;
    }
    if (const KTO_STATUS status = cache.OpenDataSource(kto::names::kLocalHostCache, 0, 0);
        status < 0) {
        openFailure = status;
        // `openFailure` serves both stores, so this flag tells the cache's failure from the main
        // store's.
        cacheFailedToOpen = true;
        return;
    }
    compared = CompareStores(mainStore, cache, u"", keepGoing());
    damagedRows = mainStore.DamagedRowsSkipped() + cache.DamagedRowsSkipped();
    rows.store(compared.rows.size(), std::memory_order_relaxed);
}

void WalkJob::runStatistics() {
    KTO_PS_Directory directory;
    const char16_t* source = tab == kTabLhc ? kto::names::kLocalHostCache : nullptr;
    if (const KTO_STATUS status = directory.OpenDataSource(source, 0, 0); status < 0) {
        openFailure = status;
        return;
    }
    stats = CollectSubtreeStats(directory, base, keepGoing());
    damagedRows = directory.DamagedRowsSkipped();
}

void WalkJob::runTree() {
    KTO_PS_Directory directory;
    const char16_t* source = tab == kTabLhc ? kto::names::kLocalHostCache : nullptr;
    if (const KTO_STATUS status = directory.OpenDataSource(source, 0, 0); status < 0) {
        failure = status; // the window's connection opened, this one did not: nothing read
        return;
    }
    FillContext context{directory};
    context.searchOption = searchOption;
    context.cancel = &cancel;
    context.entriesRead = &entries;
    // Both kinds fill below the root of the job's own tree: Tree from the empty DN, Expansion from
    // `base`. The context must be complete before the call, and its `failure` is read after it.
    added = kind == Kind::Tree ? FillTree(level->root(), u"", *level, context)
                               : FillExpansion(level->root(), base, *level, context);
    failure = context.failure;
    damagedRows = directory.DamagedRowsSkipped();
    directory.CloseDataSource();
}

void WalkJob::runSearch() {
    KTO_PS_Directory directory;
    // A Search job must have `search` set before it runs.
    const char16_t* source = search->inCache ? kto::names::kLocalHostCache : nullptr;
    if (const KTO_STATUS status = directory.OpenDataSource(source, 0, 0); status < 0) {
        openFailure = status;
        return;
    }
    WalkSignals signals;
    signals.cancel = &cancel;
    signals.progress = [this](const WalkProgress& progress) {
        entries.store(progress.entries, std::memory_order_relaxed);
        rows.store(progress.rows, std::memory_order_relaxed);
    };
    SearchStream& stream = *search;
    result = RunStoreSearch(
        stream.filter, stream.request, directory, signals,
        [&stream](std::u16string_view dn, std::u16string_view second) { stream.add(dn, second); });
    // Leaves the counters at the totals of the ended search, whatever the last progress call
    // reported.
    entries.store(result.progress.entries, std::memory_order_relaxed);
    rows.store(result.progress.rows, std::memory_order_relaxed);
    damagedRows = directory.DamagedRowsSkipped();
    directory.CloseDataSource();
}

} // namespace tarnel
