// A search of a store: the entries at a base, one level below it or the whole subtree, that a
// filter matches, found by the list walks' own walk and streamed as rows while it reads.
#pragma once

#include "Directory.h"
#include "ListControl.h"
#include "ListWalk.h"
#include "SearchFilter.h"

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

enum class SearchScope { Base, One, Sub };

// "base", "one" or "sub"; false for any other word.
bool ParseSearchScope(std::string_view word, SearchScope& scope);
const char* SearchScopeName(SearchScope scope) noexcept;

struct SearchRequest {
    std::u16string base; // a DN as the lists write it; empty for the whole store
    SearchScope scope = SearchScope::Sub;
    std::uint32_t searchOption = 1;
};

// A found row as a list holds it: the DN as its text, and the class and the match, joined by a
// tab, as its second column. A tab inside either shows as U+2409, so the columns split back.
using SearchRowSink = std::function<void(std::u16string_view dn, std::u16string_view second)>;
std::pair<std::u16string_view, std::u16string_view> SplitSearchColumns(std::u16string_view second);

// Runs the search. With `sink`, each row goes there as it is found; without, into the result's
// rows. A base DN that names no entry ends it incomplete with KTO_E_NO_ENTRY and no rows.
// `result.progress` counts the entries read and the rows found.
ListWalk RunStoreSearch(const SearchFilter& filter, const SearchRequest& request,
                        KTO_DIR_ServiceInterface& directory, const WalkSignals& signals = {},
                        const SearchRowSink& sink = {});

// A search the window runs on a walk's thread: what it asks, and the rows found so far, which
// the window takes while the walk still reads.
class SearchStream {
public:
    SearchFilter filter;
    SearchRequest request;
    bool inCache = false;

    // On the walk's thread.
    void add(std::u16string_view dn, std::u16string_view second);
    // On the window's: what was found since the last take.
    RowBatch take();

private:
    std::mutex lock_;
    RowBatch pending_;
};

// A search list's rows (in the order given), written out: "dn<TAB>class<TAB>match" lines with
// hidden characters escaped; CSV with the header "Full DN Path,Class,Match"; or JSON
// [{"dn", "class", "match"}, ...].
enum class SearchRowsFormat { Text, Csv, Json };
void WriteSearchRows(std::ostream& out, const ListControl& list, const std::vector<int>& rows,
                     SearchRowsFormat format);
void WriteSearchRows(std::ostream& out, const ListControl& list, SearchRowsFormat format);

} // namespace tarnel
