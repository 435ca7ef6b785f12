/*
 * Writes the one-line texts for tree nodes into fixed-size buffers of the caller, through a
 * TextWriter. An entry's label joins its name, class and tag, and adds a naming attribute when the
 * kind in its key or its class calls for one. A value's text takes its form from the type code,
 * and the length is checked before a number is read.
 */
#include "NodeText.h"

#include "KtoNames.h"
#include "KtoValue.h"
#include "TextWriter.h"

namespace tarnel {
namespace {

constexpr char16_t kError[] = u"Error";
using kto::readLittleEndian;
using kto::readValueString;

// The attribute that names an entry of a given kind.
const char16_t* nameAttributeOfKind(std::uint16_t kind) {
    // Null means that the kind has no naming attribute; FormatEntryLabel then looks at the class.
    switch (kind) {
    case 6:
        return kto::names::kAppBrowserName;
    case 9:
        return kto::names::kWxAppBrowserName;
    case 11:
        return kto::names::kServerBrowserName;
    case 12:
        return kto::names::kWxServerName;
    case 401:
        return kto::names::kFtaName;
    default:
        return nullptr;
    }
}

// "[n] " and each of the n bytes as "%x ".
void writeBytes(TextWriter& text, const void* value, std::size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(value);
    // The bytes get no leading zero: 0A FF is written as "[2] a ff ".
    text.text(u"[").decimal(count).text(u"] ");
    for (std::size_t i = 0; i < count; ++i) {
        text.hex(bytes[i], 1, false).text(u" ");
    }
}

void writeNumber(TextWriter& text, std::uint64_t number, int digits) {
    text.text(u"0x").hex(number, digits, true);
}

} // namespace

void FormatEntryLabel(KTO_DIR_Entry& entry, std::u16string_view relativeName,
                      char16_t (&out)[kLabelCapacity]) {
    const auto kind = static_cast<std::uint16_t>(entry.entryKey >> 32);
    const char16_t* attribute = nameAttributeOfKind(kind);
    // The kind takes precedence: the class is compared only when the kind named no attribute.
    const bool contextNode =
        attribute == nullptr && entry.className.view() == kto::names::kContextNodeClass;
    if (contextNode) {
        attribute = kto::names::kContextNodeId;
    }

    TextWriter text(out);
    text.visible(relativeName).text(u"[").visible(entry.className.view()).text(u"][");
    text.hex(entry.entryTag, 1, false).text(u"]");
    if (attribute == nullptr) {
        return;
    }
    // The preset stays in place when the read fails.
    const void* value = kError;
    // In bytes with the terminator, six units or 12 bytes, so the preset can go through
    // readValueString just like a value that was read.
    std::uint32_t length = sizeof kError;
    std::uint32_t extra = 0;
    entry.GetFirstValue(attribute, value, length, extra);
    char16_t name[kLabelCapacity];
    const std::size_t units = readValueString(value, length, name, kLabelCapacity - 1);
    // The "0x" is plain text before a string value, not number formatting.
    text.text(contextNode ? u" (cid:0x" : u" (").visible({name, units}).text(u")");
}

void FormatValueText(std::uint32_t type, const void* value, std::uint32_t length,
                     char16_t (&out)[kLabelCapacity]) {
    TextWriter text(out);
    // With length 0 each width check fails, so a null value of a numeric type is written as "[0] "
    // and never dereferenced.
    if (value == nullptr) {
        length = 0;
    }
    // A longer value passes too; only its first bytes are then read. A case that fails the check
    // breaks out to the byte dump at the end.
    const auto fixed = [&](std::size_t width) { return length >= width; };
    switch (type & 0xFFFF) {
    case 5:
        if (fixed(8)) {
            // As KTOString writes a number: "0x" and sixteen upper-case digits.
            text.text(u"0x").hex(readLittleEndian(value, 8), 16, true);
            return;
        }
        break;
    case 6:
    case 12:
    case 15:
    case 22:
        if (fixed(4)) {
            writeNumber(text, readLittleEndian(value, 4), 8);
            return;
        }
        break;
    case 7:
    case 23: {
        char16_t string[kLabelCapacity];
        const std::size_t units = readValueString(value, length, string, kLabelCapacity - 1);
        text.visible(units == 0 ? std::u16string_view(u"[empty string]")
                                : std::u16string_view(string, units));
        return;
    }
    case 10:
        if (fixed(1)) {
            writeNumber(text, readLittleEndian(value, 1), 2);
            return;
        }
        break;
    case 11:
    case 18:
        if (fixed(2)) {
            writeNumber(text, readLittleEndian(value, 2), 4);
            return;
        }
        break;
    case 13:
        // The byte is sign-extended to 32 bits before it is written: FE is passed on as
        // 0xFFFFFFFE, not 0xFE. Case 14 does the same with two bytes.
        if (fixed(1)) {
            const auto extended =
                static_cast<std::int32_t>(static_cast<std::int8_t>(readLittleEndian(value, 1)));
            writeNumber(text, static_cast<std::uint32_t>(extended), 2);
            return;
        }
        break;
    case 14:
        if (fixed(2)) {
            const auto extended =
                static_cast<std::int32_t>(static_cast<std::int16_t>(readLittleEndian(value, 2)));
            writeNumber(text, static_cast<std::uint32_t>(extended), 4);
            return;
        }
        break;
    // Two bytes as in cases 11 and 18, but padded to eight digits: 0x1234 is written as
    // 0x00001234.
    case 17:
        if (fixed(2)) {
            writeNumber(text, readLittleEndian(value, 2), 8);
            return;
        }
        break;
    case 20:
    case 21:
        if (fixed(8)) {
            writeNumber(text, readLittleEndian(value, 8), 16);
            return;
        }
        break;
    default:
        // At most eight bytes, and the count in brackets is that of the bytes written: a value of
        // 20 bytes begins with "[8] ".
        writeBytes(text, value, length < 8 ? length : 8);
        return;
    }
    // Shorter than its type's width: show what is there rather than read past it.
    writeBytes(text, value, length);
}

} // namespace tarnel
