// The texts of entry nodes and value nodes.
#pragma once

#include "Directory.h"
#include "NodeRecord.h"

#include <cstdint>
#include <string_view>

namespace tarnel {

// "name[class][tag]", and for the kinds that name themselves " (value)" of their name
// attribute, or " (cid:0x...)" for a context node. A failed read of that attribute shows "Error".
void FormatEntryLabel(KTO_DIR_Entry& entry, std::u16string_view relativeName,
                      char16_t (&out)[kLabelCapacity]);

// The text of one value of an attribute of type `type` (its low 16 bits). Reads no more than
// `length` bytes: a value shorter than its type's width shows the bytes it has, in the
// "[n] b b " form.
void FormatValueText(std::uint32_t type, const void* value, std::uint32_t length,
                     char16_t (&out)[kLabelCapacity]);

} // namespace tarnel
