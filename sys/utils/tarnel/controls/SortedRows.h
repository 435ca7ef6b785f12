// The rows of a list, kept in ascending label order: the model behind both list controls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

struct NodeRecord;

class SortedRows {
public:
    struct Row {
        std::u16string text;
        std::u16string second; // column 1
        NodeRecord* record = nullptr;
        std::size_t sequence = 0; // insertion order, so equal texts keep it
    };

    std::size_t size() const { return rows_.size(); }
    const Row* at(int row) const;
    Row* at(int row);
    // In place at once, or appended while a batch is open.
    int insert(std::u16string_view text);
    void clear();

    void beginBatch() { ++batches_; }
    void endBatch();
    bool batching() const { return batches_ > 0; }

private:
    std::vector<Row> rows_;
    std::size_t nextSequence_ = 0;
    int batches_ = 0;
    bool unsorted_ = false;
};

} // namespace tarnel
