// The ContextIds and UIDs lists: whole subtrees walked into flat, sorted lists.
#pragma once

#include "FillContext.h"
#include "ListControl.h"
#include "ListWalk.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace tarnel {

// Adds a walk's rows, whose buffer the list takes over; with `trace`, one trace line per row
// (the ContextIds list's). Returns the rows added.
std::size_t AddListRows(ListControl& list, RowBatch&& rows, FillContext& context, bool trace);

// Every context node reachable from `baseDn` through context nodes, with its identifier as the
// row text ("Error" when it has none); one trace line per row. Returns the rows added; a
// search that failed below the first level is noted in `context`.
std::size_t FillContextList(ListControl& list, std::u16string_view baseDn, FillContext& context);

// Every entry below `baseDn`, at any depth and through context nodes, that is not itself a
// context node and carries a nonzero eight-byte uid. Returns the rows added.
std::size_t FillUidList(ListControl& list, std::u16string_view baseDn, FillContext& context);

// A row's record, made from the row's own DN when something asks for one: rows keep none, as
// nothing reads them. Null for a row that is not there.
std::unique_ptr<NodeRecord> MakeRowRecord(const ListControl& list, int row,
                                          std::uint32_t searchOption);

} // namespace tarnel
