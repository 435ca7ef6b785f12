#include "RowView.h"

#include "LabelOrder.h"

#include <algorithm>
#include <numeric>

namespace tarnel {

std::u16string foldText(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) {
        unit = foldLabelUnit(unit);
    }
    return folded;
}

bool containsFolded(std::u16string_view haystack, std::u16string_view foldedNeedle) noexcept {
    if (foldedNeedle.empty()) {
        return true;
    }
    if (foldedNeedle.size() > haystack.size()) {
        return false;
    }
    // The units that fold to the needle's first one: itself, and its capital where it has one.
    const char16_t first = foldedNeedle.front();
    char16_t capital = first;
    for (const char16_t candidate : {static_cast<char16_t>(first - 0x20)}) {
        if (candidate != first && foldLabelUnit(candidate) == first) {
            capital = candidate;
        }
    }
    const char16_t* units = haystack.data();
    const std::size_t last = haystack.size() - foldedNeedle.size();
    for (std::size_t start = 0; start <= last; ++start) {
        if (units[start] != first && units[start] != capital) {
            continue;
        }
        std::size_t matched = 1;
        while (matched < foldedNeedle.size() &&
               foldLabelUnit(units[start + matched]) == foldedNeedle[matched]) {
            ++matched;
        }
        if (matched == foldedNeedle.size()) {
            return true;
        }
    }
    return false;
}

int RowView::rowAt(int index) const noexcept {
    if (index < 0 || index >= size()) {
        return -1;
    }
    return identity() ? index : rows_[static_cast<std::size_t>(index)];
}

int RowView::indexOf(int row) const noexcept {
    if (row < 0 || row >= rowCount_) {
        return -1;
    }
    if (identity()) {
        return row;
    }
    const auto found = std::find(rows_.begin(), rows_.end(), row);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void RowView::reset(const ListControl& list) {
    sortColumn_ = -1;
    direction_ = Direction::Ascending;
    rebuild(list, false);
}

void RowView::setFilter(const ListControl& list, std::u16string_view text) {
    const bool narrowOnly = !filter_.empty() && rowCount_ == list.rowCount() &&
                            text.find(filter_) != std::u16string_view::npos;
    filter_ = text;
    foldedFilter_ = foldText(text);
    rebuild(list, narrowOnly);
}

void RowView::sortBy(const ListControl& list, int column, Direction direction) {
    sortColumn_ = column;
    direction_ = direction;
    rebuild(list, false);
}

void RowView::rebuild(const ListControl& list, bool narrowOnly) {
    rowCount_ = list.rowCount();
    if (identity()) {
        std::vector<int>().swap(rows_);
        return;
    }
    const auto keep = [&](int row) {
        return containsFolded(list.columnText(row, 0), foldedFilter_) ||
               containsFolded(list.columnText(row, 1), foldedFilter_);
    };
    if (narrowOnly) {
        // Every row the longer text keeps was kept by the shorter one: look at those only.
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](int row) { return !keep(row); }),
                    rows_.end());
        return; // the order of what is left stands
    }
    rows_.clear();
    if (filter_.empty()) {
        rows_.resize(static_cast<std::size_t>(rowCount_));
        std::iota(rows_.begin(), rows_.end(), 0);
    } else {
        for (int row = 0; row < rowCount_; ++row) {
            if (keep(row)) {
                rows_.push_back(row);
            }
        }
    }
    applySort(list);
}

void RowView::applySort(const ListControl& list) {
    if (sortColumn_ < 0) {
        return;
    }
    const int column = sortColumn_;
    const bool descending = direction_ == Direction::Descending;
    // Stable, so rows that tie keep the list's own order in both directions.
    std::stable_sort(rows_.begin(), rows_.end(), [&](int a, int b) {
        const int order = compareLabels(list.columnText(a, column), list.columnText(b, column));
        return descending ? order > 0 : order < 0;
    });
}

} // namespace tarnel
