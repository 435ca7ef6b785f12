// A list control in memory: for the headless front end and the tests, and the row model that
// the window's virtual list shows.
#pragma once

#include "ListControl.h"
#include "SortedRows.h"

namespace tarnel {

class MemoryListControl : public ListControl {
public:
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    int insertRow(int index, std::u16string_view text) override;
    std::size_t insertRows(RowBatch&& rows) override;
    bool setColumnText(int row, int column, std::u16string_view text) override;
    std::u16string_view columnText(int row, int column) const override;
    void deleteAllRows() override;

protected:
    void beginFill() override {
        rowsChanging();
        rows_.beginBatch();
    }
    void endFill() override;
    // Before the rows are added to, removed, changed or put in order: nothing may be reading
    // them any more.
    virtual void rowsChanging() {}
    // After rows were added, removed or changed, outside a batch or at its end.
    virtual void rowsChanged() {}
    const SortedRows& rows() const { return rows_; }

private:
    SortedRows rows_;
};

} // namespace tarnel
