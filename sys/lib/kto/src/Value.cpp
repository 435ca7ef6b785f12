/*
 * Turns raw value bytes into numbers and text, and says which form a type code is meant to have.
 * intendedForm picks the form, widthOf gives its byte count, and fitsForm tests whether stored
 * bytes really have that shape, reading text through readValueString and checking it with
 * isWellFormedUtf16. Numbers and UTF-16 units are put together byte by byte, low byte first, so
 * neither the alignment of the value nor the machine's byte order matters. No state is kept
 * between calls.
 */
#include "KtoValue.h"

#include "KtoSurrogates.h"

#include <string>

namespace kto {

ValueForm intendedForm(std::uint16_t type) noexcept {
    switch (type) {
    case 5:
    case 20:
    case 21:
        return ValueForm::U64;
    case 6:
    case 12:
    case 15:
    case 22:
        return ValueForm::U32;
    case 7:
    case 23:
        return ValueForm::Text;
    case 10:
        return ValueForm::U8;
    case 11:
    case 17:
    case 18:
        return ValueForm::U16;
    case 13:
        return ValueForm::I8;
    case 14:
        return ValueForm::I16;
    default:
        // A code without a form of its own is shown as Hex, which fitsForm accepts for bytes of
        // any length.
        return ValueForm::Hex;
    }
}

std::size_t widthOf(ValueForm form) noexcept {
    switch (form) {
    case ValueForm::U8:
    case ValueForm::I8:
        return 1;
    case ValueForm::U16:
    case ValueForm::I16:
        return 2;
    case ValueForm::U32:
        return 4;
    case ValueForm::U64:
        return 8;
    case ValueForm::Hex:
    case ValueForm::Text:
        break;
    }
    // Hex and Text have no fixed width, so fitsForm must deal with both before it compares a
    // length with this.
    return 0;
}

std::size_t readValueString(const void* value, std::uint32_t length, char16_t* out,
                            std::size_t maxUnits) noexcept {
    if (value == nullptr || out == nullptr) {
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    // An odd last byte is left out: a length of 5 gives 2 units.
    const std::size_t available = length / 2;
    std::size_t units = 0;
    while (units < available && units < maxUnits) {
        const auto unit =
            static_cast<char16_t>(bytes[2 * units] | (unsigned{bytes[2 * units + 1]} << 8));
        // The NUL ends the text and is not copied, so `out` is not terminated and only the
        // returned count tells its length.
        if (unit == 0) {
            return units;
        }
        out[units++] = unit;
    }
    // Cut by the limit with more to come: never end on a first half, paired or not, as the
    // browser's own cuts do.
    if (units > 0 && units < available && isHighSurrogate(out[units - 1])) {
        // With a limit of 2 and the units 'a', high half, low half, the copy ends on the high half
        // and 1 is returned. When a NUL follows instead, the text was not cut and the half stays
        // as stored.
        const auto next =
            static_cast<char16_t>(bytes[2 * units] | (unsigned{bytes[2 * units + 1]} << 8));
        if (next != 0) {
            --units;
        }
    }
    return units;
}

std::uint64_t readLittleEndian(const void* value, std::size_t width) noexcept {
    if (value == nullptr) {
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    std::uint64_t number = 0;
    // Starts at the highest byte and shifts down to the first: 34 12 with width 2 gives 0x12, then
    // 0x1234. A width of 0 gives 0, and one above 8 is held to 8.
    for (std::size_t i = width < 8 ? width : 8; i-- > 0;) {
        number = (number << 8) | bytes[i];
    }
    return number;
}

std::uint64_t readLittleEndian(const void* value, std::uint32_t length,
                               std::size_t width) noexcept {
    // A value shorter than its form is read as far as it goes, its missing high bytes counting as
    // zero.
    return readLittleEndian(value, width < length ? width : length);
}

std::u16string_view identifierText(std::uint64_t number, char16_t* out) noexcept {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    out[0] = u'0';
    out[1] = u'x';
    // Filled from the last digit back, so small numbers get leading zeros. The returned view
    // points into `out`, which must have room for kIdentifierUnits units.
    for (std::size_t i = kIdentifierUnits; i-- > 2; number >>= 4) {
        out[i] = kDigits[number & 0xF];
    }
    return {out, kIdentifierUnits};
}

bool isWellFormedUtf16(std::u16string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHighSurrogate(text[i])) {
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1])) {
                return false;
            }
            // Steps over the low half just matched, which would otherwise be taken for a lone one.
            ++i;
        } else if (isLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

bool fitsForm(ValueForm form, const void* value, std::size_t length) {
    if (form == ValueForm::Hex) {
        return true;
    }
    if (form != ValueForm::Text) {
        return length == widthOf(form);
    }
    // The shortest text is 2 bytes, the NUL alone. The upper limit keeps the length within what
    // readValueString takes.
    if (length < 2 || length % 2 != 0 || length > UINT32_MAX) {
        return false;
    }
    // Read one unit short of the end: the last unit must be the NUL, and no unit before it.
    const std::size_t textUnits = length / 2 - 1;
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    if (bytes[length - 2] != 0 || bytes[length - 1] != 0) {
        return false;
    }
    std::u16string text(textUnits, u'\0');
    // The limit is the unit count itself, so no step back hides a cut pair.
    const std::size_t read =
        readValueString(value, static_cast<std::uint32_t>(length - 2), text.data(), textUnits);
    // An inner NUL makes the read stop early: 'a', NUL, 'b', NUL has 3 text units but only 1 is
    // read, so it does not fit.
    return read == textUnits && isWellFormedUtf16(text);
}

std::string_view statusText(KTO_STATUS status) noexcept {
    switch (status) {
    case KTO_OK:
        return "ok";
    case KTO_NO_MORE:
        return "no more";
    case KTO_E_NO_SOURCE:
        return "no data source";
    case KTO_E_FILE_MISSING:
        return "file missing";
    case KTO_E_NOT_SQLITE:
        return "not an sqlite file";
    case KTO_E_NOT_STORE:
        return "not a store";
    case KTO_E_SCHEMA_VERSION:
        return "unknown schema version";
    case KTO_E_LOCKED:
        return "locked";
    case KTO_E_CORRUPT:
        return "truncated or corrupt";
    case KTO_E_NOT_OPEN:
        return "not open";
    case KTO_E_NO_ENTRY:
        return "no such entry";
    case KTO_E_BAD_ARGUMENT:
        return "bad argument";
    case KTO_E_UNSUPPORTED:
        return "unsupported";
    case KTO_E_INTERNAL:
        return "internal error";
    case KTO_E_CREDENTIALS_IN_LOCATION:
        return "password in location";
    case KTO_E_UNREACHABLE:
        return "server unreachable";
    case KTO_E_PERMISSION:
        return "permission denied";
    case KTO_E_LIMIT:
        return "over the read limits";
    case KTO_E_AUTHENTICATION:
        return "authentication failed";
    case KTO_E_NO_DATABASE:
        return "no such database";
    case KTO_E_TIMEOUT:
        return "timed out";
    case KTO_E_NOT_FILE:
        return "not a regular file";
    case KTO_E_SQLITE_ERROR:
        return "sqlite error";
    default:
        return status < 0 ? "failed" : "unknown status";
    }
}

} // namespace kto
