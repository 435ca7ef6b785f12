#include "RowBatch.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace tarnel {

void UnitBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(char16_t)) {
        throw std::bad_alloc();
    }
    void* grown = std::realloc(units_.get(), capacity * sizeof(char16_t));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    units_.release();
    units_.reset(static_cast<char16_t*>(grown));
    capacity_ = capacity;
}

void UnitBuffer::append(std::u16string_view text) {
    if (text.size() > capacity_ - size_) {
        reserve(std::max({size_ + text.size(), capacity_ + capacity_ / 2, std::size_t{4096}}));
    }
    if (!text.empty()) {
        std::memcpy(units_.get() + size_, text.data(), text.size() * sizeof(char16_t));
    }
    size_ += text.size();
}

void UnitBuffer::clear() noexcept {
    units_.reset();
    size_ = 0;
    capacity_ = 0;
}

bool RowBatch::add(std::u16string_view text, std::u16string_view second) {
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (text.size() > kLimit - units_.size() ||
        second.size() > kLimit - units_.size() - text.size()) {
        return false;
    }
    spans_.push_back({static_cast<std::uint32_t>(units_.size()),
                      static_cast<std::uint32_t>(text.size()),
                      static_cast<std::uint32_t>(second.size())});
    units_.append(text);
    units_.append(second);
    return true;
}

void RowBatch::clear() noexcept {
    units_.clear();
    std::vector<Span>().swap(spans_);
}

} // namespace tarnel
