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
    SortedRows::Row* target = rows_.at(row);
    if (target == nullptr) {
        return false;
    }
    target->record = record;
    return true;
}

NodeRecord* MemoryListControl::rowData(int row) const {
    const SortedRows::Row* target = rows_.at(row);
    return target ? target->record : nullptr;
}

bool MemoryListControl::setColumnText(int row, int column, std::u16string_view text) {
    SortedRows::Row* target = rows_.at(row);
    if (target == nullptr || (column != 0 && column != 1)) {
        return false;
    }
    (column == 0 ? target->text : target->second) = text;
    if (!rows_.batching()) {
        rowsChanged();
    }
    return true;
}

std::u16string_view MemoryListControl::columnText(int row, int column) const {
    const SortedRows::Row* target = rows_.at(row);
    if (target == nullptr) {
        return {};
    }
    return column == 0 ? target->text : (column == 1 ? target->second : std::u16string_view());
}

} // namespace tarnel
