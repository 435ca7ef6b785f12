// The ContextIds and UIDs lists: whole subtrees walked into flat, sorted lists.
#pragma once

#include "FillContext.h"
#include "ListControl.h"
#include "ListWalk.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnel {

// Adds a walk's rows, each with its record; with `trace`, one trace line per row (the
// ContextIds list's). Returns the rows added.
std::size_t AddListRows(ListControl& list, const std::vector<ListRow>& rows, FillContext& context,
                        bool trace);

// Every context node reachable from `baseDn` through context nodes, with its identifier as the
// row text ("Error" when it has none); one trace line per row. Returns the rows added; a
// search that failed below the first level is noted in `context`.
std::size_t FillContextList(ListControl& list, std::u16string_view baseDn, FillContext& context);

// Every entry below `baseDn`, at any depth and through context nodes, that is not itself a
// context node and carries a nonzero eight-byte uid. Returns the rows added.
std::size_t FillUidList(ListControl& list, std::u16string_view baseDn, FillContext& context);

// Frees the record of every row; the rows themselves stay.
void ReleaseRowRecords(ListControl& list);

} // namespace tarnel
