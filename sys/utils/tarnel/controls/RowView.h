// Which rows of a list the window shows, and in which order: all of them in the list's own
// order, or only those containing a text, either way optionally sorted by one column.
#pragma once

#include "ListControl.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// Case-insensitive substring test with the label order's folding, so "find" and "sort" agree on
// what counts as the same letter.
bool containsFolded(std::u16string_view haystack, std::u16string_view foldedNeedle) noexcept;
std::u16string foldText(std::u16string_view text);

class RowView {
public:
    enum class Direction { Ascending, Descending };

    // Rows kept by the filter, in view order; the view's index -> the list's row.
    int size() const noexcept { return identity() ? rowCount_ : static_cast<int>(rows_.size()); }
    int rowAt(int index) const noexcept;
    // Where a list row stands in the view, or -1 when the filter hides it.
    int indexOf(int row) const noexcept;

    // After the list's rows were replaced: the list's own order, the filter kept.
    void reset(const ListControl& list);
    // Narrows incrementally when the new text extends the old one.
    void setFilter(const ListControl& list, std::u16string_view text);
    const std::u16string& filter() const noexcept { return filter_; }
    // A column of -1 is the list's own order.
    void sortBy(const ListControl& list, int column, Direction direction);
    int sortColumn() const noexcept { return sortColumn_; }
    Direction sortDirection() const noexcept { return direction_; }

private:
    bool identity() const noexcept { return filter_.empty() && sortColumn_ < 0; }
    void rebuild(const ListControl& list, bool narrowOnly);
    void applySort(const ListControl& list);

    int rowCount_ = 0;
    std::vector<int> rows_; // unused while the view is the identity
    std::u16string filter_;
    std::u16string foldedFilter_;
    int sortColumn_ = -1;
    Direction direction_ = Direction::Ascending;
};

} // namespace tarnel
