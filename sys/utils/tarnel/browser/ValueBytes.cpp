#include "ValueBytes.h"

#include <cstring>

namespace tarnel {

std::size_t readValueString(const void* value, std::uint32_t length, char16_t* out,
                            std::size_t maxUnits) noexcept {
    if (value == nullptr) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(value);
    const std::size_t available = length / 2;
    std::size_t count = 0;
    while (count < available && count < maxUnits) {
        const auto unit = static_cast<char16_t>(bytes[2 * count] | (bytes[2 * count + 1] << 8));
        if (unit == 0) {
            break;
        }
        out[count++] = unit;
    }
    return count;
}

std::uint64_t readLittleEndian(const void* value, std::size_t width) noexcept {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, value, width < 8 ? width : 8);
    std::uint64_t number = 0;
    for (std::size_t i = 8; i-- > 0;) {
        number = (number << 8) | bytes[i];
    }
    return number;
}

} // namespace tarnel
