// Reading a value's bytes: never past their length, at any alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnel {

// A UTF-16 string stored in a value's bytes: up to its first NUL, never past `length` bytes nor
// past `maxUnits` code units; a cut by `maxUnits` never ends on the first half of a pair.
std::size_t readValueString(const void* value, std::uint32_t length, char16_t* out,
                            std::size_t maxUnits) noexcept;

// The little-endian number in the first `width` (at most 8) bytes.
std::uint64_t readLittleEndian(const void* value, std::size_t width) noexcept;

} // namespace tarnel
