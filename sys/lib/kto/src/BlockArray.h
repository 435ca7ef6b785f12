// A growing array of plain values kept in blocks of pages of their own, so that a reader done
// with the front of it can give those pages back while it goes on reading the rest.
#pragma once

#include "Pages.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kto {

// Anonymous pages mapped for one block and unmapped with it. Memory handed back to malloc may
// stay with the process; unmapped pages leave it at once.
class PageBlock {
public:
    PageBlock() = default;
    explicit PageBlock(std::size_t bytes) : data_(platform::mapPages(bytes)), bytes_(bytes) {}
    ~PageBlock() {
        if (data_ != nullptr) {
            platform::unmapPages(data_, bytes_);
        }
    }
    PageBlock(PageBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    PageBlock& operator=(PageBlock&& other) noexcept {
        PageBlock gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        return *this;
    }
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    void* data() const noexcept { return data_; }

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// Values below firstHeld() were given back and must not be read; every other index below size()
// reads as written.
template <typename T, std::size_t BlockBytes = std::size_t{1} << 18> class BlockArray {
    static_assert(std::is_trivially_copyable_v<T>, "blocks are copied as bytes");
    static_assert(BlockBytes >= sizeof(T), "a block holds at least one value");

public:
    static constexpr std::size_t kPerBlock = BlockBytes / sizeof(T);

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t firstHeld() const noexcept { return givenBack_ * kPerBlock; }

    const T& operator[](std::size_t i) const noexcept {
        assert(i >= firstHeld() && i < size_);
        return block(i / kPerBlock)[i % kPerBlock];
    }
    T& operator[](std::size_t i) noexcept {
        assert(i >= firstHeld() && i < size_);
        return block(i / kPerBlock)[i % kPerBlock];
    }

    T& back() noexcept { return (*this)[size_ - 1]; }

    void push_back(const T& value) {
        if (size_ == blocks_.size() * kPerBlock) {
            blocks_.emplace_back(BlockBytes);
        }
        block(size_ / kPerBlock)[size_ % kPerBlock] = value;
        ++size_;
    }
    void append(const T* values, std::size_t count) {
        while (count > 0) {
            if (size_ == blocks_.size() * kPerBlock) {
                blocks_.emplace_back(BlockBytes);
            }
            const std::size_t room = kPerBlock - size_ % kPerBlock;
            const std::size_t part = std::min(room, count);
            std::memcpy(block(size_ / kPerBlock) + size_ % kPerBlock, values, part * sizeof(T));
            size_ += part;
            values += part;
            count -= part;
        }
    }
    // Grows to `count` values; the new ones are zero (fresh pages, or a block's tail never
    // written, since the array never shrinks but by clear).
    void growTo(std::size_t count) {
        while (blocks_.size() * kPerBlock < count) {
            blocks_.emplace_back(BlockBytes);
        }
        size_ = std::max(size_, count);
    }
    // Calls `visit(pointer, length)` for each stretch of [from, from + count) that lies in one
    // block, in order.
    template <typename Visit>
    void forEachStretch(std::size_t from, std::size_t count, Visit&& visit) const {
        assert(from >= firstHeld() && from + count <= size_);
        while (count > 0) {
            const std::size_t part = std::min(kPerBlock - from % kPerBlock, count);
            visit(static_cast<const T*>(block(from / kPerBlock) + from % kPerBlock), part);
            from += part;
            count -= part;
        }
    }

    // Gives back every whole block below `index`.
    void releaseBefore(std::size_t index) noexcept {
        const std::size_t whole = std::min(index, size_) / kPerBlock;
        for (; givenBack_ < whole; ++givenBack_) {
            blocks_[givenBack_] = PageBlock();
        }
    }
    void clear() noexcept {
        std::vector<PageBlock>().swap(blocks_);
        size_ = 0;
        givenBack_ = 0;
    }

private:
    T* block(std::size_t b) const noexcept { return static_cast<T*>(blocks_[b].data()); }

    std::vector<PageBlock> blocks_;
    std::size_t size_ = 0;
    std::size_t givenBack_ = 0; // blocks at the front, now unmapped
};

// The first index in [from, size) whose value is not `less` than `key`, for values sorted so.
template <typename T, std::size_t B, typename Key, typename Less>
std::size_t lowerBound(const BlockArray<T, B>& values, std::size_t from, const Key& key,
                       Less less) {
    from = std::min(from, values.size());
    std::size_t count = values.size() - from;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (less(values[from + half], key)) {
            from += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return from;
}

} // namespace kto
