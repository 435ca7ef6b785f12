/*
 * Builds the details text for one tree node or one list row. Both entry points read the entry
 * afresh by its DN and load its attributes; the tree variant then chooses by node kind between the
 * whole entry with its attribute table, one attribute, or one value. The helpers append to one
 * Lines buffer that is taken when the text is complete. Numbers are recognised by a table of
 * widths keyed on the type code, and a value too short for its width is shown as the tree shows it
 * instead.
 */
#include "NodeDetails.h"

#include "KtoSurrogates.h"
#include "KtoValue.h"
#include "LevelFacts.h"
#include "NodeText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace tarnel {
namespace {

// Zero-extends each byte to one UTF-16 unit, which is right for ASCII only. The cast to unsigned
// char keeps a byte of 0x80 or more from sign-extending to 0xFFxx.
std::u16string widen(const char* ascii) {
    std::u16string out;
    for (; *ascii; ++ascii) {
        out.push_back(static_cast<unsigned char>(*ascii));
    }
    return out;
}

// Output beyond 127 characters is cut silently by snprintf, so this suits short numeric patterns;
// names and values of open length go through Lines as strings.
template <typename... Args> std::u16string format(const char* pattern, Args... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return widen(buffer);
}

class Lines {
public:
    // Pads the name to eleven columns, so "DN" is followed by nine spaces and "Attributes" by one.
    // A name of eleven units or more still gets one space, and the size test keeps the unsigned
    // subtraction from wrapping.
    Lines& field(std::u16string_view name, std::u16string_view value) {
        text_ += name;
        text_.append(name.size() < 11 ? 11 - name.size() : 1, u' ');
        text_ += value;
        text_ += u'\n';
        return *this;
    }
    Lines& line(std::u16string_view value) {
        text_ += value;
        text_ += u'\n';
        return *this;
    }
    // Moves the text out, so call it once, after the last line has been added.
    std::u16string take() { return std::move(text_); }

private:
    std::u16string text_;
};

// The width of the number a type code holds, and whether it is signed; 0 for no number.
struct NumberForm {
    std::size_t width = 0;
    bool isSigned = false;
};

// Only the low 16 bits choose the form. The codes and widths agree with the fixed-width cases of
// FormatValueText; a code changed in one place must change in the other, or the panel and the tree
// will disagree on what is a number.
NumberForm numberFormOf(std::uint32_t type) {
    switch (type & 0xFFFF) {
    case 5:
    case 20:
    case 21:
        return {8, false};
    case 6:
    case 12:
    case 15:
    case 22:
        return {4, false};
    case 10:
        return {1, false};
    case 13:
        return {1, true};
    case 11:
    case 17:
    case 18:
        return {2, false};
    case 14:
        return {2, true};
    default:
        return {};
    }
}

// Flips the sign bit and subtracts it again, which fills the upper bits of a negative number. With
// width 1, 0xFE becomes 0x7E, and minus 0x80 that is -2; 0x05 becomes 0x85 and then 5 again. The
// width must not be 0, and no bits may be set above it.
std::int64_t signExtend(std::uint64_t value, std::size_t width) {
    const unsigned bits = static_cast<unsigned>(width * 8);
    if (bits >= 64) {
        return static_cast<std::int64_t>(value);
    }
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return static_cast<std::int64_t>((value ^ sign) - sign);
}

// The bytes as UTF-16 text, when they are well-formed UTF-16 up to an optional terminator.
bool decodeUtf16(const std::vector<std::uint8_t>& bytes, std::u16string& out) {
    out.clear();
    // An empty value or an odd number of bytes cannot be whole UTF-16 units.
    if (bytes.size() < 2 || bytes.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first: 41 00 gives 0x0041, "A".
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) {
            return i + 2 == bytes.size();
        }
        out.push_back(unit);
    }
    return kto::isWellFormedUtf16(out);
}

// The attribute an attribute node's label names: " " and the name, cut where it was too long.
const AttributeFacts* attributeOfLabel(const std::vector<AttributeFacts>& attributes,
                                       std::u16string_view label) {
    if (!label.empty() && label.front() == u' ') {
        label.remove_prefix(1);
    }
    // Full names are tried before prefixes. Otherwise the label " Name" could find "Name2" if that
    // attribute came first.
    for (const AttributeFacts& attribute : attributes) {
        if (attribute.name == label) {
            return &attribute;
        }
    }
    // No full match, so the label may have been cut: take the first attribute whose name begins
    // with it. An empty label would be a prefix of every name and is therefore kept out.
    for (const AttributeFacts& attribute : attributes) {
        if (!label.empty() &&
            std::u16string_view(attribute.name).substr(0, label.size()) == label) {
            return &attribute;
        }
    }
    return nullptr;
}

void describeEntry(Lines& lines, const KTO_DIR_Entry& entry, std::u16string_view name,
                   std::size_t attributeCount) {
    // The kind is bits 32 to 47 of the key, as in FormatEntryLabel: key 0x0000000B00000001 has
    // kind 11.
    const auto kind = static_cast<unsigned>((entry.entryKey >> 32) & 0xFFFF);
    lines.field(u"DN", entry.dn.view())
        .field(u"Name", name)
        .field(u"Class", entry.className.view())
        .field(u"Tag", format("0x%" PRIx32 " (%" PRIu32 ")", entry.entryTag, entry.entryTag))
        .field(u"Key", format("0x%016" PRIX64 " (kind %u)", entry.entryKey, kind))
        .field(u"Attributes", format("%zu", attributeCount));
}

// A number in decimal with its hex beside it, the hex as wide as its bytes.
std::u16string decimalAndHex(std::uint64_t number, std::size_t width) {
    // The width counts bytes, so 10 with width 2 gives "10 (0x000A)". It only pads; a larger
    // number keeps all its digits. The cast is there because "*" in a printf pattern takes an int.
    return format("%" PRIu64 " (0x%0*" PRIX64 ")", number, static_cast<int>(width * 2), number);
}

// The first value as the panel's table shows it: a number in decimal and hex, else the text the
// tree shows for it.
std::u16string firstValueText(const AttributeFacts& attribute) {
    if (attribute.values.empty()) {
        return u"(no values)";
    }
    const std::vector<std::uint8_t>& bytes = attribute.values.front();
    const NumberForm form = numberFormOf(attribute.type);
    // A value shorter than its type's width must not be read as a number, since that would run
    // past its bytes; it falls through to FormatValueText.
    if (form.width > 0 && bytes.size() >= form.width) {
        const std::uint64_t number = kto::readLittleEndian(bytes.data(), form.width);
        if (form.isSigned) {
            // The decimal is sign-extended but the hex keeps the stored bytes: FE as type 13 reads
            // "-2 (0xFE)".
            return format("%" PRId64 " (0x%0*" PRIX64 ")", signExtend(number, form.width),
                          static_cast<int>(form.width * 2), number);
        }
        return decimalAndHex(number, form.width);
    }
    char16_t text[kLabelCapacity];
    FormatValueText(attribute.type, bytes.data(), static_cast<std::uint32_t>(bytes.size()), text);
    return text;
}

// Every attribute of an entry, a row each, as a registry editor's value pane lists them.
void describeAttributeTable(Lines& lines, const std::vector<AttributeFacts>& attributes) {
    if (attributes.empty()) {
        return;
    }
    struct Row {
        std::u16string name, type, flag, values, first;
    };
    // The headings are a row like the others, so they count towards the column widths.
    std::vector<Row> rows{{u"Name", u"Type", u"Flag word", u"Values", u"First value"}};
    for (const AttributeFacts& attribute : attributes) {
        rows.push_back({attribute.name, decimalAndHex(attribute.type, 2),
                        decimalAndHex(attribute.flag, 2), format("%zu", attribute.values.size()),
                        firstValueText(attribute)});
    }
    // Only four columns are measured. The first value comes last and is neither measured nor
    // padded, so a long one does not widen the table.
    std::size_t widths[4] = {};
    for (const Row& row : rows) {
        const std::u16string* cells[4] = {&row.name, &row.type, &row.flag, &row.values};
        for (std::size_t i = 0; i < 4; ++i) {
            widths[i] = std::max(widths[i], cells[i]->size());
        }
    }
    lines.line(u"");
    for (const Row& row : rows) {
        std::u16string line;
        const std::u16string* cells[4] = {&row.name, &row.type, &row.flag, &row.values};
        for (std::size_t i = 0; i < 4; ++i) {
            line += *cells[i];
            // Fills up to the widest cell plus two spaces: where the widest name has nine units,
            // "Name" is followed by seven spaces.
            line.append(widths[i] - cells[i]->size() + 2, u' ');
        }
        line += row.first;
        lines.line(line);
    }
}

void describeAttribute(Lines& lines, const AttributeFacts& attribute) {
    lines.field(u"Attribute", attribute.name)
        .field(u"Type", format("%u", static_cast<unsigned>(attribute.type)))
        .field(u"Flag word", format("0x%04X", static_cast<unsigned>(attribute.flag)))
        .field(u"Values", format("%zu", attribute.values.size()));
}

// The index counts from 0 and must be below the number of values, which the caller checks; the
// text shows it counted from 1.
void describeValue(Lines& lines, const AttributeFacts& attribute, std::size_t index) {
    const std::vector<std::uint8_t>& bytes = attribute.values[index];
    char16_t text[kLabelCapacity];
    FormatValueText(attribute.type, bytes.data(), static_cast<std::uint32_t>(bytes.size()), text);
    lines.field(u"Attribute", attribute.name)
        .field(u"Type", format("%u", static_cast<unsigned>(attribute.type)))
        .field(u"Value",
               format("%zu of %zu, %zu bytes", index + 1, attribute.values.size(), bytes.size()))
        .field(u"Text", text);
    const NumberForm form = numberFormOf(attribute.type);
    // Bytes beyond the width are ignored here but still appear in the dump below.
    if (form.width > 0 && bytes.size() >= form.width) {
        const std::uint64_t number = kto::readLittleEndian(bytes.data(), form.width);
        lines.field(u"Unsigned", format("%" PRIu64, number));
        lines.field(u"Signed", format("%" PRId64, signExtend(number, form.width)));
    }
    // A number's bytes read as text say nothing; any other value's may.
    if (std::u16string utf16; form.width == 0 && decodeUtf16(bytes, utf16)) {
        lines.field(u"UTF-16", utf16);
    }
    // The dump stops at kDumpedBytes; the complete bytes reach the caller through
    // NodeDetails::bytes.
    lines.line(u"").line(HexDump(bytes.data(), bytes.size(), kDumpedBytes));
}

} // namespace

std::u16string HexDump(const std::uint8_t* bytes, std::size_t size, std::size_t limit) {
    std::u16string out;
    const std::size_t shown = size < limit ? size : limit;
    for (std::size_t offset = 0; offset < shown; offset += 16) {
        out += format("%08zx ", offset);
        std::u16string printable;
        // Runs through all sixteen columns even on a short last row. Each missing byte takes three
        // spaces, as wide as " 41", so the printable column stays aligned.
        for (std::size_t i = offset; i < offset + 16; ++i) {
            if (i < shown) {
                out += format(" %02x", bytes[i]);
                printable.push_back(bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : u'.');
            } else {
                out += u"   ";
            }
        }
        out += u"  ";
        out += printable;
        out += u'\n';
    }
    // Says how much was left out, so that a cut dump is not taken for the whole value.
    if (shown < size) {
        out += format("(the first %zu of %zu bytes; Copy Value as Hex copies all)\n", shown, size);
    }
    return out;
}

NodeDetails DescribeTreeNode(const TreeControl& tree, TreeItem item,
                             KTO_DIR_ServiceInterface& directory) {
    NodeDetails details;
    details.kind = KindOfNode(tree, item);
    details.dn = EntryDnOf(tree, item);
    Lines lines;
    // No entry is read for these kinds; the node's own label is all the text there is.
    if (details.kind == NodeKind::None || details.kind == NodeKind::Placeholder) {
        lines.line(tree.label(item));
        details.text = lines.take();
        return details;
    }
    KTO_DIR_Entry entry;
    KTOString name;
    // The entry may have been deleted since the tree was filled. The kind and DN remain set in the
    // result, while the bytes stay empty.
    if (!ReadEntry(directory, details.dn, entry, name)) {
        lines.field(u"DN", details.dn).line(u"").line(u"The entry is no longer in the store.");
        details.text = lines.take();
        return details;
    }
    // attributeOfLabel returns pointers into this vector, so it must stay unchanged while they are
    // in use.
    const std::vector<AttributeFacts> attributes = ReadAttributes(entry);
    switch (details.kind) {
    case NodeKind::Entry:
        describeEntry(lines, entry, name.view(), attributes.size());
        describeAttributeTable(lines, attributes);
        break;
    case NodeKind::Attribute:
        // When the attribute is no longer found, only the entry's DN is shown.
        if (const AttributeFacts* attribute = attributeOfLabel(attributes, tree.label(item))) {
            describeAttribute(lines, *attribute);
        }
        lines.field(u"Entry", details.dn);
        break;
    // A value node: its parent's label gives the attribute, and its position among its siblings
    // gives the value's index.
    default: {
        const TreeItem attributeNode = tree.parent(item);
        const AttributeFacts* attribute = attributeOfLabel(attributes, tree.label(attributeNode));
        const int index = ChildIndex(tree, item);
        // The position comes from the tree but the values were just read, so the entry may hold
        // fewer values than the tree shows.
        if (attribute && index >= 0 && static_cast<std::size_t>(index) < attribute->values.size()) {
            describeValue(lines, *attribute, static_cast<std::size_t>(index));
            details.bytes = attribute->values[static_cast<std::size_t>(index)];
        }
        lines.field(u"Entry", details.dn);
        break;
    }
    }
    details.text = lines.take();
    return details;
}

NodeDetails DescribeListRow(const ListControl& list, int row, KTO_DIR_ServiceInterface& directory) {
    NodeDetails details;
    // A row out of range, -1 included, gives empty details of kind None.
    if (row < 0 || row >= list.rowCount()) {
        return details;
    }
    details.kind = NodeKind::Entry;
    // Column 1 holds the DN and column 0 the row text.
    details.dn = list.columnText(row, 1);
    Lines lines;
    // Written before the lookup, so the row text is shown even when the entry is gone.
    lines.field(u"Row", list.columnText(row, 0));
    KTO_DIR_Entry entry;
    KTOString name;
    if (ReadEntry(directory, details.dn, entry, name)) {
        const std::vector<AttributeFacts> attributes = ReadAttributes(entry);
        describeEntry(lines, entry, name.view(), attributes.size());
        describeAttributeTable(lines, attributes);
    } else {
        lines.field(u"DN", details.dn).line(u"").line(u"The entry is no longer in the store.");
    }
    details.text = lines.take();
    return details;
}

} // namespace tarnel
