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
    // Rows read in order (an export, a filter) find their texts scattered over the buffer,
    // which was laid out in the order the walk found them: a row's first column fetches the
    // texts of a row further on, so that they are in the cache when asked for.
    if (column == 0 && index(row) + kReadAhead < rows_.size()) {
        const Row& later = rows_[index(row) + kReadAhead];
        __builtin_prefetch(units_.data() + later.text.offset);
        __builtin_prefetch(units_.data() + later.second.offset);
    }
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
    units_.append(text);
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

void SortedRows::insert(RowBatch&& batch) {
    if (!rows_.empty() || !units_.empty() || batches_ > 0) {
        beginBatch();
        for (const RowBatch::Row row : batch) {
            const int at = insert(row.text);
            if (at < 0) {
                break;
            }
            setText(at, 1, row.second);
        }
        endBatch();
        batch.clear();
        return;
    }
    units_ = std::move(batch.units_);
    rows_.reserve(batch.spans_.size());
    for (const RowBatch::Span& span : batch.spans_) {
        Row row;
        row.text = {span.offset, span.textLength};
        row.second = {span.offset + span.textLength, span.secondLength};
        row.key = keyOf(view(row.text));
        rows_.push_back(row);
    }
    batch.clear();
    // Rows sort on eight folded units past the prefix all their texts share (a uid's "0x000",
    // a common first part of the identifiers), so that the full comparison is left for texts
    // alike that far. Among equal texts the earlier row goes first, which keeps the order
    // stable without the buffer stable_sort takes. Each row's two columns already lie
    // together, so the texts stay where they are and only the rows move.
    std::size_t shared = rows_.empty() ? 0 : rows_.front().text.length;
    for (const Row& row : rows_) {
        shared = sharedPrefix(view(rows_.front().text), view(row.text), shared);
    }
    struct Order {
        LabelKey key;
        std::uint32_t row = 0;
    };
    std::vector<Order> order;
    order.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        order.push_back(
            Order{labelKeyAt(view(rows_[i].text), shared), static_cast<std::uint32_t>(i)});
    }
    std::sort(order.begin(), order.end(), [this](const Order& a, const Order& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        const int labels = compareLabels(view(rows_[a.row].text), view(rows_[b.row].text));
        return labels != 0 ? labels < 0 : a.row < b.row;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (const Order& item : order) {
        sorted.push_back(rows_[item.row]);
    }
    rows_.swap(sorted);
}

void SortedRows::clear() {
    units_.clear();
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
    UnitBuffer units;
    units.reserve(live);
    const auto move = [&](Span& span) {
        const std::u16string_view text = view(span);
        span.offset = static_cast<std::uint32_t>(units.size());
        units.append(text);
    };
    for (Row& row : rows_) {
        move(row.text);
        move(row.second);
    }
    units_ = std::move(units);
}

} // namespace tarnel
