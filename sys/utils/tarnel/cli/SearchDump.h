// tarnel-dump --search: the rows the window's Search tab lists, printed.
#pragma once

#include <string>

namespace tarnel {

struct SearchDumpOptions {
    std::string filter;
    std::string base;          // a DN as the lists write it; empty for the whole store
    std::string scope = "sub"; // base, one or sub
    bool inCache = false;      // --in cache: the local host cache instead of the main store
    std::string format = "text";
};

// Prints the rows sorted as the window's list is; 0, or 1 with the reason on standard error
// (a bad filter, a store that cannot be read, a base that names no entry).
int PrintSearch(const SearchDumpOptions& options);

} // namespace tarnel
