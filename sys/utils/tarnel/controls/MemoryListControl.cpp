#include "MemoryListControl.h"

namespace tarnel {

// Rows are kept in order whatever index is asked for.
int MemoryListControl::insertRow(int, std::u16string_view text) {
    const int row = rows_.insert(text);
    if (!rows_.batching()) {
        rowsChanged();
    }
    return row;
}

void MemoryListControl::deleteAllRows() {
    rows_.clear();
    rowsChanged();
}

void MemoryListControl::endFill() {
    rows_.endBatch();
    if (!rows_.batching()) {
        rowsChanged();
    }
}

bool MemoryListControl::setRowData(int row, NodeRecord* record) {
    return rows_.setRecord(row, record);
}

NodeRecord* MemoryListControl::rowData(int row) const {
    return rows_.record(row);
}

bool MemoryListControl::setColumnText(int row, int column, std::u16string_view text) {
    if (!rows_.setText(row, column, text)) {
        return false;
    }
    if (!rows_.batching()) {
        rowsChanged();
    }
    return true;
}

std::u16string_view MemoryListControl::columnText(int row, int column) const {
    return rows_.text(row, column);
}

} // namespace tarnel
