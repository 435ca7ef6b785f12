// The rows of a list, kept in ascending label order: the model behind both list controls. The
// texts of all rows share one buffer, laid out in row order after every batch, so a walk over
// the rows (a filter, a redraw) reads memory in order.
#pragma once

#include "RowBatch.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnel {

class SortedRows {
public:
    std::size_t size() const { return rows_.size(); }
    bool contains(int row) const { return row >= 0 && static_cast<std::size_t>(row) < size(); }
    // Column 0 is the row's text, column 1 its second column; empty for a row not there.
    std::u16string_view text(int row, int column) const;

    // In place at once, or appended while a batch is open. -1 when the texts outgrow the buffer.
    int insert(std::u16string_view text);
    bool setText(int row, int column, std::u16string_view text);
    // All of `batch` at once, sorted, taking its buffer over as it lies when there are no rows
    // yet; the order is the one that inserting the rows one by one would give.
    void insert(RowBatch&& batch);
    void clear();

    void beginBatch() { ++batches_; }
    void endBatch();
    bool batching() const { return batches_ > 0; }

private:
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Row {
        // The first four units of the text as the label order folds them, packed so that keys
        // compare as the texts do wherever they differ; equal keys fall back to the texts.
        std::uint64_t key = 0;
        Span text;
        Span second;
    };
    static std::uint64_t keyOf(std::u16string_view text) noexcept;
    bool before(const Row& a, const Row& b) const noexcept;

    static std::size_t index(int row) { return static_cast<std::size_t>(row); }
    static constexpr std::size_t kReadAhead = 16; // rows
    std::u16string_view view(Span span) const { return {units_.data() + span.offset, span.length}; }
    bool store(std::u16string_view text, Span& span);
    // Lays the texts out again in row order, dropping those that were replaced.
    void compact();

    UnitBuffer units_;
    std::vector<Row> rows_;
    int batches_ = 0;
    bool unsorted_ = false;
};

} // namespace tarnel
