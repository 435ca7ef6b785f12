/*
 * Maps an attribute type code to the form its value bytes are meant to have, and tests bytes
 * against a form. A caller takes the form from intendedForm and passes it to fitsForm, which uses
 * widthOf for the fixed-width forms and reads text unit by unit.
 */
#include "ValueForms.h"

namespace ktostore {

ValueForm intendedForm(std::uint32_t type) {
    // Only the low 16 bits choose the form, so 0x10006 is treated like 6.
    switch (type & 0xFFFF) {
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
        return ValueForm::Hex;
    }
}

std::size_t widthOf(ValueForm form) {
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
    return 0;
}

bool fitsForm(ValueForm form, const std::uint8_t* bytes, std::size_t size) {
    if (form == ValueForm::Hex) {
        return true;
    }
    if (form != ValueForm::Text) {
        return size == widthOf(form);
    }
    // The shortest text is the terminator alone, 2 bytes, and an odd size would leave half a unit.
    if (size < 2 || size % 2 != 0) {
        return false;
    }
    const std::size_t units = size / 2;
    for (std::size_t i = 0; i < units; ++i) {
        // The low byte comes first: 41 00 gives 0x0041.
        const char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        const bool last = i + 1 == units;
        if ((unit == 0) != last) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const char16_t next =
                last ? 0 : static_cast<char16_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (next < 0xDC00 || next > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace ktostore
