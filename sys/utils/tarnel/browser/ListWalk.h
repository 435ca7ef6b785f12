// The two list walks as plain work: rows collected into a buffer, with a flag that stops the
// walk and a count of the work done, so that a walk can run away from the window and its rows
// go into a list only when the walk read all it meant to.
#pragma once

#include "Directory.h"
#include "ListControl.h"
#include "RowBatch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarnel {

struct WalkProgress {
    std::uint64_t entries = 0; // entries read so far
    std::size_t rows = 0;      // rows found so far
};

// What a walk is told while it runs. Both are optional.
struct WalkSignals {
    // Set from elsewhere to end the walk; looked at once per entry.
    const std::atomic<bool>* cancel = nullptr;
    // Called once per entry read.
    std::function<void(const WalkProgress&)> progress;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

enum class WalkEnd {
    Whole,      // every level read (a failed first search reads nothing, quietly)
    Cancelled,  // stopped by the flag; the rows are a part only
    Incomplete, // a search below the first level failed; the rows are a part only
};

struct ListWalk {
    RowBatch rows; // in the order found: the row text, then the entry's DN
    WalkProgress progress;
    WalkEnd end = WalkEnd::Whole;
    KTO_STATUS failure = KTO_OK; // why the walk is incomplete
};

// Every context node reachable from `baseDn` through context nodes, with its identifier as the
// row text ("Error" when it has none).
ListWalk WalkContextIds(std::u16string_view baseDn, std::uint32_t searchOption,
                        KTO_DIR_ServiceInterface& directory, const WalkSignals& signals = {});

// Every entry below `baseDn`, at any depth and through context nodes, that is not itself a
// context node and carries a nonzero eight-byte uid, with the uid's text as the row text.
ListWalk WalkUids(std::u16string_view baseDn, std::uint32_t searchOption,
                  KTO_DIR_ServiceInterface& directory, const WalkSignals& signals = {});

// What a refresh changed, by DN: the DNs that were not there before, and how many of those
// before are gone.
struct RowChanges {
    std::unordered_set<std::u16string> added;
    std::size_t gone = 0;
};
RowChanges CompareRows(const std::unordered_set<std::u16string>& before, const RowBatch& after);

// The DNs of a list's rows as sorted 64-bit digests, for a refresh to compare with: 8 bytes a
// row, where a set of the DNs themselves takes some 200. Two DNs of one digest would count as
// one, which could leave a new row unmarked (a chance near n^2 / 2^65).
std::vector<std::uint64_t> DnDigests(const ListControl& list);
RowChanges CompareRows(const std::vector<std::uint64_t>& before, const RowBatch& after);

// Every entry below `baseDn` in the order the list walks visit them, each given with its full
// DN; `visit` says whether to go below it. For walks that keep rows of their own, as a search.
using EntryVisit = std::function<bool(KTO_DIR_Entry& entry, std::u16string_view dn)>;
void WalkEntries(std::u16string_view baseDn, std::uint32_t searchOption,
                 KTO_DIR_ServiceInterface& directory, const WalkSignals& signals, ListWalk& result,
                 const EntryVisit& visit);

} // namespace tarnel
