// The names of all entries read ahead, in id order.
#pragma once

#include "BlockArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kto {

// One byte a unit while every unit so far is below 256 (as names mostly are), two bytes from the
// first that is not.
class AheadNames {
public:
    std::size_t size() const noexcept { return narrow_ ? bytes_.size() : units_.size(); }
    void append(std::u16string_view name);
    void appendAscii(std::string_view name);
    void copy(std::uint32_t offset, std::uint32_t length, std::u16string& out) const;
    void releaseBefore(std::size_t offset) noexcept;
    void clear() noexcept;

private:
    bool narrow_ = true;
    BlockArray<char> bytes_;
    BlockArray<char16_t> units_;
};

} // namespace kto
