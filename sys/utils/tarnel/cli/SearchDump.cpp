/*
 * Runs one store search from command-line options and prints its rows to standard output. The
 * filter and scope are checked first, so a mistake there is reported before any store is opened.
 * The store is then searched and closed, and rows are written only after a whole walk without
 * damaged rows. Messages go to standard error, with 1 returned for a failure and 0 for success.
 */
#include "SearchDump.h"

#include "KtoNames.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "MemoryListControl.h"
#include "StoreSearch.h"

#include <iostream>

namespace tarnel {

int PrintSearch(const SearchDumpOptions& options) {
    std::string error;
    const SearchFilter filter = SearchFilter::Parse(kto::toUtf16(options.filter), error);
    if (!filter.valid()) {
        std::cerr << "tarnel-dump: " << error << '\n';
        return 1;
    }
    SearchRequest request;
    request.base = kto::toUtf16(options.base);
    if (!ParseSearchScope(options.scope, request.scope)) {
        std::cerr << "tarnel-dump: --scope must be base, one or sub\n";
        return 1;
    }
    const char* title = options.inCache ? "local host cache" : "main store";
    KTO_PS_Directory directory;
    if (const KTO_STATUS status =
            directory.OpenDataSource(options.inCache ? kto::names::kLocalHostCache : nullptr, 0, 0);
        status < 0) {
        std::cerr << "tarnel-dump: " << title << ": " << kto::statusText(status) << '\n';
        return 1;
    }
    // No signals or row callback are passed; the rows are taken from the result once the walk has
    // ended.
    ListWalk found = RunStoreSearch(filter, request, directory);
    const std::uint64_t damaged = directory.DamagedRowsSkipped();
    directory.CloseDataSource();
    if (found.end != WalkEnd::Whole) {
        std::cerr << "tarnel-dump: " << title << ": " << kto::statusText(found.failure);
        if (!options.base.empty()) {
            std::cerr << " (--base " << options.base << ")";
        }
        std::cerr << '\n';
        return 1;
    }
    // A skipped row might have been a match, so the result may be short; this counts as a failure
    // and prints no rows.
    if (damaged > 0) {
        std::cerr << "tarnel-dump: " << title << ": " << damaged
                  << " damaged rows skipped (ktostore check names them)\n";
        return 1;
    }
    MemoryListControl list; // sorts as the window's list does
    list.insertRows(std::move(found.rows));
    // Any name other than "json" or "csv" gives text.
    const SearchRowsFormat format = options.format == "json"  ? SearchRowsFormat::Json
                                    : options.format == "csv" ? SearchRowsFormat::Csv
                                                              : SearchRowsFormat::Text;
    WriteSearchRows(std::cout, list, format);
    return 0;
}

} // namespace tarnel
