// Value bytes: the form each attribute type code gives them, and bounded reads of them.
#pragma once

#include "KtoSystem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kto {

enum class ValueForm { Hex, Text, U8, U16, U32, U64, I8, I16 };

// The form a value of this attribute type is meant to have; Hex where the type fixes nothing.
ValueForm intendedForm(std::uint16_t type) noexcept;

// Bytes a fixed-width form takes; 0 for Hex and Text.
std::size_t widthOf(ValueForm form) noexcept;

// Whether the bytes are exactly a value of that form. Text: well-formed UTF-16LE whose one NUL
// is its last unit, so its text read back as UTF-8 writes the same bytes again.
bool fitsForm(ValueForm form, const void* value, std::size_t length);

// The UTF-16LE text of a value: code units up to its first NUL, never past `length` bytes (an
// odd last byte is not read) nor past `maxUnits` units. A cut at `maxUnits` never ends on the
// first half of a surrogate pair: it steps back one unit. Returns the number of units written.
// Serves wherever the browser reads a value's text.
std::size_t readValueString(const void* value, std::uint32_t length, char16_t* out,
                            std::size_t maxUnits) noexcept;

// The little-endian number in the first `width` bytes (at most 8 count).
std::uint64_t readLittleEndian(const void* value, std::size_t width) noexcept;
// The same, bounded by the value's length: bytes beyond `length` read as zero.
std::uint64_t readLittleEndian(const void* value, std::uint32_t length, std::size_t width) noexcept;

// Units of the text form of a 64-bit identifier: "0x" and 16 upper-case hex digits.
inline constexpr std::size_t kIdentifierUnits = 18;
// Writes the text form of `number` into `out`, which holds kIdentifierUnits units, and views it.
// Fixed-width, so sorting the texts sorts the numbers.
std::u16string_view identifierText(std::uint64_t number, char16_t* out) noexcept;

// Whether UTF-16 text pairs every surrogate.
bool isWellFormedUtf16(std::u16string_view text) noexcept;

// Short lower-case words for a status, for a status bar or a "tool: store: words" message.
std::string_view statusText(KTO_STATUS status) noexcept;

} // namespace kto
