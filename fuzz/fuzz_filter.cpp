// A query of any UTF-16 units (two bytes each): parsed, and matched against an entry that holds
// nothing. A query that does not parse says where, in one line; one that does is a filter every
// entry can be asked of; the find bar's filter of any text always parses.
#include "SearchFilter.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string query;
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        query.push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
    }
    std::string error;
    const tarnel::SearchFilter filter = tarnel::SearchFilter::Parse(query, error);
    if (filter.valid() == !error.empty() ||
        (!filter.valid() &&
         (error.rfind("filter: ", 0) != 0 || error.find(" at column ") == std::string::npos ||
          error.find('\n') != std::string::npos))) {
        std::abort();
    }
    KTO_DIR_Entry entry;
    std::u16string match;
    filter.Matches({entry, query, query}, match);
    if (!tarnel::SearchFilter::Parse(tarnel::NameContainsFilter(query), error).valid()) {
        std::abort();
    }
    return 0;
}
