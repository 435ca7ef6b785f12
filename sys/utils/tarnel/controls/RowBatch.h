// Rows on their way into a list, as a walk finds them: both columns of every row packed one
// after the other in one buffer of UTF-16 units, and an offset and two lengths a row. A list
// takes the buffer over as it is, so a million rows are held once, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

// A growing array of UTF-16 units. It grows with realloc, which for a large block moves pages
// instead of copying them, so that growing a buffer of a hundred megabytes never holds the old
// copy and the new one at once, as a vector's growth does.
class UnitBuffer {
public:
    UnitBuffer() = default;
    UnitBuffer(UnitBuffer&& other) noexcept { *this = std::move(other); }
    UnitBuffer& operator=(UnitBuffer&& other) noexcept {
        units_ = std::move(other.units_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }
    const char16_t* data() const noexcept { return units_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Throws std::bad_alloc when the memory is not there, as a vector would.
    void append(std::u16string_view text);
    void reserve(std::size_t capacity);
    void clear() noexcept;

private:
    struct Free {
        void operator()(char16_t* units) const noexcept { std::free(units); }
    };
    std::unique_ptr<char16_t, Free> units_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class RowBatch {
public:
    struct Row {
        std::u16string_view text;   // column 0
        std::u16string_view second; // column 1
    };

    std::size_t size() const noexcept { return spans_.size(); }
    bool empty() const noexcept { return spans_.empty(); }
    Row operator[](std::size_t row) const noexcept {
        const Span& span = spans_[row];
        const char16_t* at = units_.data() + span.offset;
        return {{at, span.textLength}, {at + span.textLength, span.secondLength}};
    }
    // False, and nothing added, when the units would outgrow what a list can address.
    bool add(std::u16string_view text, std::u16string_view second);
    void clear() noexcept;

    class const_iterator {
    public:
        const_iterator(const RowBatch& rows, std::size_t at) : rows_(&rows), at_(at) {}
        Row operator*() const noexcept { return (*rows_)[at_]; }
        const_iterator& operator++() noexcept {
            ++at_;
            return *this;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
            return a.at_ == b.at_;
        }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) noexcept {
            return a.at_ != b.at_;
        }

    private:
        const RowBatch* rows_;
        std::size_t at_;
    };
    const_iterator begin() const noexcept { return {*this, 0}; }
    const_iterator end() const noexcept { return {*this, size()}; }

private:
    friend class SortedRows;
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t textLength = 0;
        std::uint32_t secondLength = 0;
    };
    UnitBuffer units_;
    std::vector<Span> spans_;
};

} // namespace tarnel
