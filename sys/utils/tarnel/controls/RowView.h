// Which rows of a list the window shows, and in which order: all of them in the list's own
// order, or only those containing a text, either way optionally sorted by one column.
//
// A new order is worked out in two steps so that the window can do the long one elsewhere: a
// request names what is wanted (read from the view on the window's thread), computeRows does the
// work from the list alone (on any thread, while the list is left unchanged), and adopt installs
// the result.
#pragma once

#include "ListControl.h"

#include <atomic>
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

    struct Request {
        std::u16string filter;
        int sortColumn = -1; // -1: the list's own order
        Direction direction = Direction::Ascending;
        int rowCount = 0; // of the list when asked
        // What is left to do: the filter over all rows and then the sort; or, from the view's
        // rows, only the filter (a text extending the last one, the order kept) or only the sort
        // (the same filter).
        enum class Step { FilterAndSort, FilterWithin, SortWithin };
        Step step = Step::FilterAndSort;
        std::vector<int> within;
    };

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

    Request filterRequest(const ListControl& list, std::u16string_view text) const;
    Request sortRequest(const ListControl& list, int column, Direction direction) const;
    // The view's rows for `request`; with `stop` set part way, an unfinished result to throw away.
    static std::vector<int> computeRows(const ListControl& list, const Request& request,
                                        const std::atomic<bool>* stop = nullptr);
    void adopt(Request request, std::vector<int> rows);

private:
    bool identity() const noexcept { return filter_.empty() && sortColumn_ < 0; }
    static bool identity(const Request& request) noexcept {
        return request.filter.empty() && request.sortColumn < 0;
    }

    int rowCount_ = 0;
    std::vector<int> rows_; // unused while the view is the identity
    std::u16string filter_;
    int sortColumn_ = -1;
    Direction direction_ = Direction::Ascending;
};

// The rows of `list` (all of them, or those of `within` when given) whose either column holds
// `foldedNeedle`, in the order given. Long lists are shared out over the machine's cores.
std::vector<int> FilterRows(const ListControl& list, std::u16string_view foldedNeedle,
                            const std::vector<int>* within, const std::atomic<bool>* stop);
// `rows` in the order of `column`'s text (the label order), rows that tie in the list's own
// order whichever the direction.
void SortRows(const ListControl& list, int column, RowView::Direction direction,
              std::vector<int>& rows, const std::atomic<bool>* stop);

} // namespace tarnel
