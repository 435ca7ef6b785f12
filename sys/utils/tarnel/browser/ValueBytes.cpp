/*
 * Decodes little-endian text and numbers from raw value bytes, byte by byte or through memcpy, so
 * the address needs no alignment.
 */
#include "ValueBytes.h"

#include "TextWriter.h"

#include <cstring>

namespace tarnel {

std::size_t readValueString(const void* value, std::uint32_t length, char16_t* out,
                            std::size_t maxUnits) noexcept {
    if (value == nullptr) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(value);
    // Halving drops an odd last byte: 7 bytes hold 3 units.
    const std::size_t available = length / 2;
    std::size_t count = 0;
    const auto unitAt = [bytes](std::size_t index) {
        return static_cast<char16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
    };
    while (count < available && count < maxUnits) {
        const char16_t unit = unitAt(count);
        if (unit == 0) {
            return count;
        }
        out[count++] = unit;
    }
    // Cut by `maxUnits` with more to come: never between the halves of a pair.
    const bool cut = count < available && unitAt(count) != 0;
    // With `maxUnits` 1, the pair D83D DE00 would leave D83D alone, so the count returned is 0.
    if (cut && count > 0 && isHighSurrogate(out[count - 1])) {
        --count;
    }
    return count;
}

std::uint64_t readLittleEndian(const void* value, std::size_t width) noexcept {
    // Bytes beyond `width` stay zero: bytes 34 12 with width 2 give 0x1234.
    unsigned char bytes[8] = {};
    std::memcpy(bytes, value, width < 8 ? width : 8);
    std::uint64_t number = 0;
    for (std::size_t i = 8; i-- > 0;) {
        number = (number << 8) | bytes[i];
    }
    return number;
}

} // namespace tarnel
