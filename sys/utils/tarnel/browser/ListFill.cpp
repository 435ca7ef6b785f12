/*
 * Runs a walk over a subtree and moves the rows it found into a list control. Both fills share
 * finish(), which records a walk's failure in the context and then adds whatever rows were read,
 * so a partial result is still shown. Rows carry just their text and DN; a record is made from
 * them on request.
 */
#include "ListFill.h"

#include "NodeRecord.h"
#include "TextWriter.h"

#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnel {
namespace {

std::size_t finish(ListControl& list, ListWalk&& walk, FillContext& context, bool trace) {
    // Read before the rows are moved out; noteFailure() keeps an earlier failure if there is one.
    if (walk.end == WalkEnd::Incomplete) {
        context.noteFailure(walk.failure);
    }
    return AddListRows(list, std::move(walk.rows), context, trace);
}

} // namespace

std::size_t AddListRows(ListControl& list, RowBatch&& rows, FillContext& context, bool trace) {
    // Traced before insertRows(), which takes the rows over and leaves nothing here to print.
    if (trace && context.hooks) {
        for (const RowBatch::Row row : rows) {
            char16_t line[2 * kLabelCapacity];
            TextWriter(line).text(row.text).text(u", ").text(row.second).text(u"\n");
            context.hooks->writeTrace(line);
        }
    }
    const std::size_t added = list.insertRows(std::move(rows));
#if defined(__GLIBC__)
    // A walk frees much that malloc would keep on its heap, where a list refreshed again would
    // hold it beside its new rows.
    malloc_trim(0);
#endif
    return added;
}

std::size_t FillContextList(ListControl& list, std::u16string_view baseDn, FillContext& context) {
    return finish(list, WalkContextIds(baseDn, context.searchOption, context.directory), context,
                  true);
}

std::size_t FillUidList(ListControl& list, std::u16string_view baseDn, FillContext& context) {
    return finish(list, WalkUids(baseDn, context.searchOption, context.directory), context, false);
}

std::unique_ptr<NodeRecord> MakeRowRecord(const ListControl& list, int row,
                                          std::uint32_t searchOption) {
    // Checked first, so a stale or negative row number gives null instead of a read outside the
    // list.
    if (row < 0 || row >= list.rowCount()) {
        return nullptr;
    }
    auto record = std::make_unique<NodeRecord>();
    // Column 1 holds the row's DN, the second text of the row the walk added.
    record->setPath(list.columnText(row, 1));
    record->searchOption = searchOption;
    // Marks the record as an entry whose children have not been read yet.
    record->state = NodeState::EntryUnfilled;
    return record;
}

} // namespace tarnel
