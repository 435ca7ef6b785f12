#include "SortedRows.h"

#include "LabelOrder.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tarnel {

std::u16string_view SortedRows::text(int row, int column) const {
    if (!contains(row) || (column != 0 && column != 1)) {
        return {};
    }
    const Row& target = rows_[index(row)];
    return view(column == 0 ? target.text : target.second);
}

bool SortedRows::store(std::u16string_view text, Span& span) {
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (text.size() > kLimit - units_.size()) {
        return false;
    }
    const bool ours = !units_.empty() && text.data() >= units_.data() &&
                      text.data() < units_.data() + units_.size();
    if (ours) {
        // A row's own text, which the buffer's growth would move from under the copy.
        const std::u16string copy(text);
        return store(copy, span);
    }
    span = {static_cast<std::uint32_t>(units_.size()), static_cast<std::uint32_t>(text.size())};
    units_.insert(units_.end(), text.begin(), text.end());
    return true;
}

std::uint64_t SortedRows::keyOf(std::u16string_view text) noexcept {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        key = (key << 16) | (i < text.size() ? foldLabelUnit(text[i]) : 0u);
    }
    return key;
}

bool SortedRows::before(const Row& a, const Row& b) const noexcept {
    if (a.key != b.key) {
        return a.key < b.key;
    }
    return compareLabels(view(a.text), view(b.text)) < 0;
}

int SortedRows::insert(std::u16string_view text) {
    Row row;
    row.key = keyOf(text);
    if (!store(text, row.text)) {
        return -1;
    }
    if (batches_ > 0) {
        unsorted_ = true;
        rows_.push_back(row);
        return static_cast<int>(rows_.size() - 1);
    }
    // After the last row that does not sort after it: equal texts keep their insertion order.
    const auto place = std::upper_bound(
        rows_.begin(), rows_.end(), text,
        [this](std::u16string_view t, const Row& r) { return compareLabels(t, view(r.text)) < 0; });
    const auto inserted = rows_.insert(place, row);
    return static_cast<int>(inserted - rows_.begin());
}

bool SortedRows::setText(int row, int column, std::u16string_view text) {
    if (!contains(row) || (column != 0 && column != 1)) {
        return false;
    }
    Row& target = rows_[index(row)];
    if (column == 0) {
        target.key = keyOf(text);
    }
    return store(text, column == 0 ? target.text : target.second);
}

bool SortedRows::setRecord(int row, NodeRecord* record) {
    if (!contains(row)) {
        return false;
    }
    rows_[index(row)].record = record;
    return true;
}

void SortedRows::clear() {
    std::vector<char16_t>().swap(units_);
    std::vector<Row>().swap(rows_);
    unsorted_ = false;
}

void SortedRows::endBatch() {
    if (--batches_ > 0) {
        return;
    }
    if (unsorted_) {
        // Stable: rows of equal text keep the order they were added in.
        std::stable_sort(rows_.begin(), rows_.end(),
                         [this](const Row& a, const Row& b) { return before(a, b); });
        unsorted_ = false;
    }
    compact();
}

void SortedRows::compact() {
    std::size_t live = 0;
    for (const Row& row : rows_) {
        live += row.text.length + row.second.length;
    }
    std::vector<char16_t> units;
    units.reserve(live);
    const auto move = [&](Span& span) {
        const std::u16string_view text = view(span);
        span.offset = static_cast<std::uint32_t>(units.size());
        units.insert(units.end(), text.begin(), text.end());
    };
    for (Row& row : rows_) {
        move(row.text);
        move(row.second);
    }
    units_.swap(units);
}

} // namespace tarnel
