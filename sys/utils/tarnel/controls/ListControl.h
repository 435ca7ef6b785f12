// What the browser needs of a report list, and no more: rows kept in ascending order of their
// text (column 0), each with a record and a second column.
#pragma once

#include "FillScope.h"

#include <string_view>

namespace tarnel {

struct NodeRecord; // the browser's; a list only stores and returns the pointer

class ListControl : public Batchable {
public:
    virtual int rowCount() const = 0;
    // Inserts a row whose column 0 is `text`; the list may place it elsewhere than `index` to
    // keep its order, and returns where it went. Within a FillScope the returned index holds
    // until the scope ends, when the order is restored.
    virtual int insertRow(int index, std::u16string_view text) = 0;
    virtual bool setRowData(int row, NodeRecord* record) = 0;
    virtual NodeRecord* rowData(int row) const = 0;
    virtual bool setColumnText(int row, int column, std::u16string_view text) = 0;
    virtual std::u16string_view columnText(int row, int column) const = 0;
    virtual void deleteAllRows() = 0;
};

} // namespace tarnel
