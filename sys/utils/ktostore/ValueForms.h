// The readable forms of value bytes in the interchange format, and which type codes take which.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ktostore {

enum class ValueForm { Hex, Text, U8, U16, U32, U64, I8, I16 };

// The form a value of this attribute type is meant to have; Hex where the type fixes nothing.
ValueForm intendedForm(std::uint32_t type);

// Bytes a fixed-width form takes; 0 for Hex and Text.
std::size_t widthOf(ValueForm form);

// Whether the bytes are exactly a value of that form (for Text: UTF-16LE, one terminating NUL).
bool fitsForm(ValueForm form, const std::uint8_t* bytes, std::size_t size);

} // namespace ktostore
