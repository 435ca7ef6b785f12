#include "SortedRows.h"

#include "LabelOrder.h"

#include <algorithm>

namespace tarnel {

const SortedRows::Row* SortedRows::at(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? &rows_[row] : nullptr;
}

SortedRows::Row* SortedRows::at(int row) {
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? &rows_[row] : nullptr;
}

int SortedRows::insert(std::u16string_view text) {
    Row row{std::u16string(text), {}, nullptr, nextSequence_++};
    if (batches_ > 0) {
        unsorted_ = true;
        rows_.push_back(std::move(row));
        return static_cast<int>(rows_.size() - 1);
    }
    const auto place =
        std::upper_bound(rows_.begin(), rows_.end(), text, [](std::u16string_view t, const Row& r) {
            return compareLabels(t, r.text) < 0;
        });
    const auto inserted = rows_.insert(place, std::move(row)); // before begin(): it may move
    return static_cast<int>(inserted - rows_.begin());
}

void SortedRows::clear() {
    rows_.clear();
    unsorted_ = false;
}

void SortedRows::endBatch() {
    if (--batches_ > 0 || !unsorted_) {
        return;
    }
    std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
        const int order = compareLabels(a.text, b.text);
        return order != 0 ? order < 0 : a.sequence < b.sequence;
    });
    unsorted_ = false;
}

} // namespace tarnel
