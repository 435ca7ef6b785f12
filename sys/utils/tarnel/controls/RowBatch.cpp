#include "RowBatch.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace tarnel {
namespace {

// Past a few hundred kilobytes a buffer grows at once to this size, which malloc always maps
// pages of their own for (its threshold for that rises to at most 32 MiB), and from there by
// remapping. Below it, malloc may keep a growing buffer on its heap, and its earlier copies stay
// with the process after they are freed. Pages of the reserve not yet written cost nothing.
constexpr std::size_t kMappedBytes = std::size_t{32} << 20;
constexpr std::size_t kSmallBytes = std::size_t{256} << 10;

// `capacity` values of `unit` bytes, or the mapped size once that is more than small.
std::size_t mappedOnceLarge(std::size_t capacity, std::size_t unit) {
    return capacity * unit > kSmallBytes ? std::max(capacity, kMappedBytes / unit) : capacity;
}

} // namespace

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
        reserve(mappedOnceLarge(
            std::max({size_ + text.size(), capacity_ + capacity_ / 2, std::size_t{4096}}),
            sizeof(char16_t)));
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
    if (spans_.size() == spans_.capacity()) {
        spans_.reserve(mappedOnceLarge(std::max<std::size_t>(16, 2 * spans_.size()), sizeof(Span)));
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
