/*
 * Keeps appended names end to end in one of two block arrays: bytes while each unit fits in one,
 * 16-bit units after that. Names are read back by offset and length in units, which mean the same
 * in either form. narrow_ says which array holds the text, and only clear() sets it back.
 */
#include "AheadNames.h"

#include <algorithm>

namespace kto {

void AheadNames::append(std::u16string_view name) {
    if (narrow_ &&
        std::any_of(name.begin(), name.end(), [](char16_t unit) { return unit > 0xFF; })) {
        narrow_ = false;
        bytes_.forEachStretch(0, bytes_.size(), [this](const char* part, std::size_t length) {
            for (std::size_t i = 0; i < length; ++i) {
                // The cast keeps units from 0x80 up intact where char is signed: byte 0xE9 becomes
                // 0x00E9, not 0xFFE9.
                units_.push_back(static_cast<unsigned char>(part[i]));
            }
        });
        bytes_.clear();
    }
    if (narrow_) {
        for (const char16_t unit : name) {
            bytes_.push_back(static_cast<char>(static_cast<unsigned char>(unit)));
        }
    } else {
        units_.append(name.data(), name.size());
    }
}

void AheadNames::appendAscii(std::string_view name) {
    if (narrow_) {
        bytes_.append(name.data(), name.size());
    } else {
        for (const char c : name) {
            units_.push_back(static_cast<unsigned char>(c));
        }
    }
}

void AheadNames::copy(std::uint32_t offset, std::uint32_t length, std::u16string& out) const {
    out.clear();
    if (!narrow_) {
        units_.forEachStretch(offset, length, [&out](const char16_t* part, std::size_t count) {
            out.append(part, count);
        });
        return;
    }
    out.resize(length);
    std::size_t at = 0;
    // A name that crosses a block boundary arrives in several stretches, so `at` runs on from one
    // call to the next.
    bytes_.forEachStretch(offset, length, [&](const char* part, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out[at++] = static_cast<unsigned char>(part[i]);
        }
    });
}

void AheadNames::releaseBefore(std::size_t offset) noexcept {
    if (narrow_) {
        bytes_.releaseBefore(offset);
    } else {
        units_.releaseBefore(offset);
    }
}

void AheadNames::clear() noexcept {
    narrow_ = true;
    bytes_.clear();
    units_.clear();
}

} // namespace kto
