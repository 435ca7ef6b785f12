#include "ListFill.h"

#include "NodeRecord.h"
#include "TextWriter.h"

#include <memory>

namespace tarnel {
namespace {

std::size_t finish(ListControl& list, const ListWalk& walk, FillContext& context, bool trace) {
    if (walk.end == WalkEnd::Incomplete) {
        context.noteFailure(walk.failure);
    }
    return AddListRows(list, walk.rows, context, trace);
}

} // namespace

std::size_t AddListRows(ListControl& list, const std::vector<ListRow>& rows, FillContext& context,
                        bool trace) {
    const FillScope fill(list);
    for (const ListRow& row : rows) {
        auto record = std::make_unique<NodeRecord>();
        record->setPath(row.dn);
        record->searchOption = context.searchOption;
        record->state = NodeState::EntryUnfilled;
        const int index = list.insertRow(list.rowCount(), row.text);
        if (list.setRowData(index, record.get())) {
            context.lastRecord = record.release(); // the row holds it until ReleaseRowRecords
        }
        list.setColumnText(index, 1, row.dn);
        if (trace && context.hooks) {
            char16_t line[2 * kLabelCapacity];
            TextWriter(line).text(row.text).text(u", ").text(row.dn).text(u"\n");
            context.hooks->writeTrace(line);
        }
    }
    return rows.size();
}

std::size_t FillContextList(ListControl& list, std::u16string_view baseDn, FillContext& context) {
    return finish(list, WalkContextIds(baseDn, context.searchOption, context.directory), context,
                  true);
}

std::size_t FillUidList(ListControl& list, std::u16string_view baseDn, FillContext& context) {
    return finish(list, WalkUids(baseDn, context.searchOption, context.directory), context, false);
}

void ReleaseRowRecords(ListControl& list) {
    for (int row = 0; row < list.rowCount(); ++row) {
        delete list.rowData(row);
        list.setRowData(row, nullptr);
    }
}

} // namespace tarnel
