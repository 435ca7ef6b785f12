// A long walk of the window, run on a thread of its own: a list's walk, a tree's refresh or
// an entry's expansion, the compare of the two stores, or a subtree's statistics.
#pragma once

#include "BrowserSession.h"
#include "ListWalk.h"
#include "MemoryTreeControl.h"
#include "StoreCompare.h"
#include "StoreSearch.h"
#include "SubtreeStats.h"
#include "TreePlace.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnel {

// Over connections of its own, so the window answers while it reads. The thread writes only what
// its kind finds (before `done`) and the counters; everything else, the panes and the connection
// flags among them, stays with the window, which sets the job up and reads it once it is done.
struct WalkJob {
    enum class Kind { List, Compare, Statistics, Tree, Expansion, Search };
    Kind kind = Kind::List;
    std::int32_t tab = kTabUids;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> entries{0};
    std::atomic<std::size_t> rows{0};
    bool visible = false; // it ran long enough to show its progress (the window's to say)
    // Rows of its stores left out of what it read because they are damaged.
    std::uint64_t damagedRows = 0;

    // A list's walk.
    ListWalk result;
    // Digests of the list's DNs before, when there is a whole refresh to compare with; what the
    // walk changed, worked out here too, so the window only shows it.
    bool compare = false;
    std::vector<std::uint64_t> before;
    RowChanges changes;
    // Where the person was in the list.
    std::vector<std::u16string> selected;
    std::u16string top;

    // The compare: which store would not open, if one would not.
    CompareResult compared;
    KTO_STATUS openFailure = KTO_OK;
    bool cacheFailedToOpen = false;

    // The statistics of the subtree below `base` in the store of `tab`.
    std::u16string base;
    SubtreeStats stats;

    // A tree's top level, or the level below the entry `base` for the expansion of `node`,
    // read into a tree of the job's own; its records go to the window's tree, or back here.
    std::unique_ptr<MemoryTreeControl> level = std::make_unique<MemoryTreeControl>();
    TreeItem node;
    std::uint32_t searchOption = 1;
    std::size_t added = 0;
    KTO_STATUS failure = KTO_OK;
    // Where the person was in the tree, and whether there is a refresh to compare with.
    TreePlace place;

    // A search: what it asks, and its rows on their way to the window while it reads; its end
    // and failure in `result`.
    std::shared_ptr<SearchStream> search;

    WalkJob() = default;
    WalkJob(const WalkJob&) = delete;
    WalkJob& operator=(const WalkJob&) = delete;
    ~WalkJob();

    // Reads what the kind asks for, then sets `done`. Runs on the job's own thread.
    void run();

private:
    KeepGoing keepGoing();
    void runList();
    void runCompare();
    void runStatistics();
    void runTree();
    void runSearch();
};

} // namespace tarnel
