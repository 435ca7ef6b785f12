/*
 * Changes call rowsChanging before touching the rows; inserts and text changes made in a batch
 * leave rowsChanged to the endFill that closes it.
 */
#include "MemoryListControl.h"

namespace tarnel {

// Rows are kept in order whatever index is asked for.
int MemoryListControl::insertRow(int, std::u16string_view text) {
    rowsChanging();
    const int row = rows_.insert(text);
    if (!rows_.batching()) {
        rowsChanged();
    }
    return row;
}

void MemoryListControl::deleteAllRows() {
    rowsChanging();
    rows_.clear();
    // Sent even while a batch is open.
    rowsChanged();
}

void MemoryListControl::endFill() {
    rowsChanging();
    rows_.endBatch();
    // Still batching means an outer FillScope is open, and its end will notify.
    if (!rows_.batching()) {
        rowsChanged();
    }
}

std::size_t MemoryListControl::insertRows(RowBatch&& rows) {
    rowsChanging();
    const std::size_t before = rows_.size();
    rows_.insert(std::move(rows));
    if (!rows_.batching()) {
        rowsChanged();
    }
    // The rows were moved away, so growth gives the count.
    return rows_.size() - before;
}

bool MemoryListControl::setColumnText(int row, int column, std::u16string_view text) {
    rowsChanging();
    if (!rows_.setText(row, column, text)) {
        // A refused change leaves rowsChanging without a rowsChanged, so overrides cannot rely on
        // pairs.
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
