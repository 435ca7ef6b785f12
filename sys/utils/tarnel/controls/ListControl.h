// What the browser needs of a report list, and no more: rows kept in ascending order of their
// text (column 0), each with a record and a second column.
#pragma once

#include "FillScope.h"
#include "RowBatch.h"

#include <string_view>

namespace tarnel {

class ListControl : public Batchable {
public:
    virtual int rowCount() const = 0;
    // Inserts a row whose column 0 is `text`; the list may place it elsewhere than `index` to
    // keep its order, and returns where it went. Within a FillScope the returned index holds
    // until the scope ends, when the order is restored.
    virtual int insertRow(int index, std::u16string_view text) = 0;
    // Every row of `rows`, column 0 and 1, in the list's order; returns how many went in.
    virtual std::size_t insertRows(RowBatch&& rows) {
        const FillScope fill(*this);
        std::size_t added = 0;
        for (const RowBatch::Row row : rows) {
            const int at = insertRow(rowCount(), row.text);
            if (at < 0) {
                break;
            }
            setColumnText(at, 1, row.second);
            ++added;
        }
        return added;
    }
    virtual bool setColumnText(int row, int column, std::u16string_view text) = 0;
    virtual std::u16string_view columnText(int row, int column) const = 0;
    virtual void deleteAllRows() = 0;
};

} // namespace tarnel
