/*
 * Runs a filter over the entries of a store and writes the rows it finds. RunStoreSearch reads the
 * base entry itself and leaves the levels below to WalkEntries; both paths go through one lambda
 * that matches, builds the row and counts it. A row is a DN plus a second column holding class and
 * match with a tab between them, which SplitSearchColumns takes apart again for the writers.
 * SearchStream passes rows from the walk's thread to the window's under a lock.
 */
#include "StoreSearch.h"

#include "EntryLookup.h"
#include "JsonOut.h"
#include "KtoText.h"
#include "PaneExport.h"
#include "VisibleText.h"

#include <numeric>

namespace tarnel {
namespace {

constexpr char16_t kShownTab = u'\u2409';

// The unescaped last name of a DN, where the walk gives only the DN.
void lastName(std::u16string_view dn, std::u16string& name) {
    // Scans back from the end to the last unescaped '/'. For `top/a\/b` the later '/' has one
    // backslash before it and is stepped over, the earlier one has none and ends the scan, so the
    // name becomes `a/b`.
    std::size_t start = dn.size();
    while (start > 0) {
        if (dn[start - 1] == u'/') {
            // A '/' after an odd run of '\' is part of the name.
            std::size_t slashes = 0;
            // The bound keeps the index from running below zero when the backslashes reach back to
            // the start of the DN.
            while (start - 1 > slashes && dn[start - 2 - slashes] == u'\\') {
                ++slashes;
            }
            if (slashes % 2 == 0) {
                break;
            }
        }
        --start;
    }
    name.clear();
    for (std::size_t at = start; at < dn.size(); ++at) {
        // A backslash as the last character escapes nothing and is kept as it is.
        if (dn[at] == u'\\' && at + 1 < dn.size()) {
            ++at;
        }
        name.push_back(dn[at]);
    }
}

void appendColumn(std::u16string& out, std::u16string_view text) {
    for (const char16_t unit : text) {
        out.push_back(unit == u'\t' ? kShownTab : unit);
    }
}

} // namespace

bool ParseSearchScope(std::string_view word, SearchScope& scope) {
    if (word == "base") {
        scope = SearchScope::Base;
    } else if (word == "one") {
        scope = SearchScope::One;
    } else if (word == "sub") {
        scope = SearchScope::Sub;
    } else {
        return false;
    }
    return true;
}

const char* SearchScopeName(SearchScope scope) noexcept {
    switch (scope) {
    case SearchScope::Base:
        return "base";
    case SearchScope::One:
        return "one";
    case SearchScope::Sub:
        break;
    }
    return "sub";
}

std::pair<std::u16string_view, std::u16string_view> SplitSearchColumns(std::u16string_view second) {
    const std::size_t tab = second.find(u'\t');
    if (tab == std::u16string_view::npos) {
        // Text without a tab is taken as the class, with an empty match.
        return {second, {}};
    }
    // Both parts are views into the caller's text, which must outlive them.
    return {second.substr(0, tab), second.substr(tab + 1)};
}

ListWalk RunStoreSearch(const SearchFilter& filter, const SearchRequest& request,
                        KTO_DIR_ServiceInterface& directory, const WalkSignals& signals,
                        const SearchRowSink& sink) {
    ListWalk result;
    std::u16string name;
    std::u16string match;
    std::u16string second;
    // The strings outside the lambda are reused from entry to entry, so `second` is cleared before
    // each row is built.
    const auto consider = [&](KTO_DIR_Entry& entry, std::u16string_view dn) {
        lastName(dn, name);
        if (!filter.Matches({entry, name, dn}, match)) {
            return;
        }
        second.clear();
        appendColumn(second, entry.className.view());
        second.push_back(u'\t');
        appendColumn(second, match);
        if (sink) {
            sink(dn, second);
        } else if (!result.rows.add(dn, second) && result.end == WalkEnd::Whole) {
            // Set only while the walk still counts as whole, so an earlier ending and its failure
            // code are not overwritten.
            result.end = WalkEnd::Incomplete;
            result.failure = KTO_E_LIMIT;
        }
        ++result.progress.rows;
    };
    if (!filter.valid()) {
        return result;
    }
    if (!request.base.empty()) {
        // The base must be there; in the scopes that hold it, it is the first considered.
        KTO_DIR_Entry entry;
        KTOString baseName;
        if (!ReadEntry(directory, request.base, entry, baseName)) {
            result.end = WalkEnd::Incomplete;
            result.failure = KTO_E_NO_ENTRY;
            return result;
        }
        // Scope One means the level below the base, so there the base is only checked for
        // existence, not matched or counted.
        if (request.scope != SearchScope::One) {
            ++result.progress.entries;
            consider(entry, request.base);
            if (signals.progress) {
                signals.progress(result.progress);
            }
        }
    }
    if (request.scope == SearchScope::Base) {
        return result;
    }
    const bool below = request.scope == SearchScope::Sub;
    WalkEntries(request.base, request.searchOption, directory, signals, result,
                [&](KTO_DIR_Entry& entry, std::u16string_view dn) {
                    consider(entry, dn);
                    // The same answer for each entry: true for Sub, to go on below it, false for
                    // One.
                    return below;
                });
    return result;
}

void SearchStream::add(std::u16string_view dn, std::u16string_view second) {
    const std::lock_guard<std::mutex> hold(lock_);
    pending_.add(dn, second);
}

RowBatch SearchStream::take() {
    RowBatch taken;
    const std::lock_guard<std::mutex> hold(lock_);
    // The swap leaves an empty batch behind, so a row is handed over once and the lock is not held
    // while the window uses the rows.
    std::swap(taken, pending_);
    return taken;
}

void WriteSearchRows(std::ostream& out, const ListControl& list, const std::vector<int>& rows,
                     SearchRowsFormat format) {
    if (format == SearchRowsFormat::Json) {
        JsonOut json(out);
        json.beginArray();
        for (const int row : rows) {
            const auto [className, match] = SplitSearchColumns(list.columnText(row, 1));
            json.beginObject();
            json.member("dn", list.columnText(row, 0));
            json.member("class", className);
            json.member("match", match);
            json.endObject();
        }
        json.endArray();
        json.endLine();
        return;
    }
    if (format == SearchRowsFormat::Csv) {
        out << "Full DN Path,Class,Match\r\n";
        for (const int row : rows) {
            const auto [className, match] = SplitSearchColumns(list.columnText(row, 1));
            WriteCsvField(out, list.columnText(row, 0));
            out << ',';
            WriteCsvField(out, className);
            out << ',';
            WriteCsvField(out, match);
            out << "\r\n";
        }
        return;
    }
    std::string line;
    const auto shown = [&line](std::u16string_view text) {
        // The escaped text is a temporary that lives until appendUtf8 has returned, so the view of
        // it must not be kept beyond this call.
        kto::appendUtf8(line,
                        HasHiddenCharacters(text)
                            ? std::u16string_view(VisibleText(text, ControlCharacters::Escapes))
                            : text);
    };
    for (const int row : rows) {
        const auto [className, match] = SplitSearchColumns(list.columnText(row, 1));
        line.clear();
        shown(list.columnText(row, 0));
        line.push_back('\t');
        shown(className);
        line.push_back('\t');
        shown(match);
        line.push_back('\n');
        out << line;
    }
}

void WriteSearchRows(std::ostream& out, const ListControl& list, SearchRowsFormat format) {
    std::vector<int> rows(static_cast<std::size_t>(list.rowCount()));
    // Selects the whole list in its own order: three rows give 0, 1, 2.
    std::iota(rows.begin(), rows.end(), 0);
    WriteSearchRows(out, list, rows, format);
}

} // namespace tarnel
