/*
 * Turns the rows of a store comparison into list rows and back, and writes out the two sides of
 * one row as text. A picked list row is decoded from its two texts alone, since no record goes
 * with it, so the filling and the decoding must agree on the wording of the kind column. For the
 * details, both stores are read before either text is written, because each side is described
 * against the other. The kind in the row comes from the comparison while the entries are read
 * afresh, so the two may no longer agree.
 */
#include "CompareDetails.h"

#include "EntryLookup.h"
#include "LevelFacts.h"
#include "NodeDetails.h"
#include "NodeText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

namespace tarnel {
namespace {

// Each char is widened to one unit, so pattern and arguments must be ASCII. snprintf returns the
// length the full text would have had, hence the cap at 63, the most the buffer can hold before
// its terminator; a negative result gives an empty string.
template <typename... Args> std::u16string format(const char* pattern, Args... args) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, pattern, args...);
    return std::u16string(text, text + (length > 0 ? std::min<int>(length, sizeof text - 1) : 0));
}

// Builds the panel's text line by line. take() moves the text out, so it comes last.
class Lines {
public:
    Lines& field(std::u16string_view name, std::u16string_view value) {
        text_.append(name).append(u": ").append(value).push_back(u'\n');
        return *this;
    }
    Lines& line(std::u16string_view line) {
        text_.append(line).push_back(u'\n');
        return *this;
    }
    std::u16string take() { return std::move(text_); }

private:
    std::u16string text_;
};

// What differs is marked in the margin; every other line has two spaces there, so the text
// stays in line.
constexpr std::u16string_view kMark = u"\u00BB ";
// As wide as kMark, two units, or the columns would shift between marked and unmarked lines.
constexpr std::u16string_view kNoMark = u"  ";

// Stands for a value the other side lacks: compared with no bytes, each dumped byte gets carets,
// whereas a null pointer turns the carets off. It is static so that its address can be handed on.
const std::vector<std::uint8_t> kNoBytes;

// One store's answer for the row's DN. With `found` false the attributes stay empty and the entry
// is not to be read.
struct Side {
    bool found = false;
    KTO_DIR_Entry entry;
    std::vector<AttributeFacts> attributes;
};

void readSide(const Difference& row, KTO_DIR_ServiceInterface& directory, Side& side) {
    KTOString name;
    side.found = ReadEntry(directory, row.dn, side.entry, name);
    if (side.found) {
        side.attributes = ReadAttributes(side.entry);
    }
}

// The pointer leads into `side` and holds while its attributes stay unchanged. Null means no such
// attribute, which is also the answer for a side that was not found.
const AttributeFacts* attributeNamed(const Side& side, std::u16string_view name) {
    // A repeated name reads as its first attribute.
    for (const AttributeFacts& attribute : side.attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// The names carried by `here` and not by `there`, each once even if repeated, in the order of
// `here`. The views point into `here`, which must outlive them. When `there` was not found the
// result is empty: the whole entry is missing then, and marking each name would say nothing more.
std::vector<std::u16string_view> namesOnlyIn(const Side& here, const Side& there) {
    std::vector<std::u16string_view> names;
    for (const AttributeFacts& attribute : here.attributes) {
        if (there.found && attributeNamed(there, attribute.name) == nullptr &&
            std::find(names.begin(), names.end(), attribute.name) == names.end()) {
            names.push_back(attribute.name);
        }
    }
    return names;
}

std::u16string joined(const std::vector<std::u16string_view>& names) {
    std::u16string text;
    for (const std::u16string_view name : names) {
        text.append(text.empty() ? u"" : u", ").append(name);
    }
    return text;
}

// The first byte at which two values differ, or their shorter length when one is the other's
// start; nothing when they are the same.
std::optional<std::size_t> firstDifference(const std::vector<std::uint8_t>& a,
                                           const std::vector<std::uint8_t>& b) {
    // The form with both ends stops at the shorter value. 01 02 against 01 02 03 stops at 2, with
    // only the first value at its end, so the answer is 2 and not "the same".
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (mismatch.first == a.end() && mismatch.second == b.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(mismatch.first - a.begin());
}

// The hex dump of `value`, with a line of carets under each line whose bytes differ from
// `other`'s (or that `other` lacks).
std::u16string markedDump(const std::vector<std::uint8_t>& value,
                          const std::vector<std::uint8_t>* other) {
    const std::u16string dump = HexDump(value.data(), value.size(), kDumpedBytes);
    if (other == nullptr) {
        return dump;
    }
    std::u16string out;
    std::size_t offset = 0;
    for (std::size_t start = 0; start < dump.size();) {
        std::size_t end = dump.find(u'\n', start);
        end = end == std::u16string::npos ? dump.size() : end + 1;
        const std::u16string_view line(dump.data() + start, end - start);
        out.append(line);
        start = end;
        // A line that starts with a parenthesis holds no bytes, so it gets no carets and does not
        // move the offset on.
        if (offset >= value.size() || line.substr(0, 1) == u"(") {
            continue;
        }
        // "00000000 " then " xx" a byte: byte i of the line sits at column 10 + 3 i.
        std::u16string carets(9, u' ');
        bool any = false;
        // Each dump line covers 16 bytes, the last one maybe fewer. Byte 3 of a line has its
        // carets at columns 19 and 20, right under its two hex digits.
        for (std::size_t i = offset; i < std::min(value.size(), offset + 16); ++i) {
            const bool differs = i >= other->size() || (*other)[i] != value[i];
            carets.append(differs ? u" ^^" : u"   ");
            any = any || differs;
        }
        if (any) {
            while (!carets.empty() && carets.back() == u' ') {
                carets.pop_back();
            }
            out.append(carets).push_back(u'\n');
        }
        offset += 16;
    }
    return out;
}

// Writes the text of `here`, with `there` used just to find what differs. It is called once for
// each store with the sides swapped, so the wording must hold from either one.
std::u16string describeSide(const Difference& row, const Side& here, const Side& there,
                            std::u16string_view storeName) {
    Lines lines;
    lines.field(u"Store", storeName).field(u"DN", row.dn);
    if (!here.found) {
        return lines.line(u"No such entry here").take();
    }
    // What differs, before all else.
    const std::vector<std::u16string_view> onlyHere = namesOnlyIn(here, there);
    const std::vector<std::u16string_view> onlyThere = namesOnlyIn(there, here);
    // Either pointer may be null even for a value row, as the entry or the attribute can be absent
    // on that side; the uses below check for it.
    const AttributeFacts* attribute =
        row.kind == DifferenceKind::Value ? attributeNamed(here, row.attribute) : nullptr;
    const AttributeFacts* otherAttribute =
        row.kind == DifferenceKind::Value ? attributeNamed(there, row.attribute) : nullptr;
    std::u16string differs;
    switch (row.kind) {
    case DifferenceKind::OnlyInMain:
    case DifferenceKind::OnlyInCache:
        differs = u"the other store has no such entry";
        break;
    case DifferenceKind::Class:
    case DifferenceKind::Tag:
    case DifferenceKind::Key:
        differs.assign(DifferenceKindText(row.kind));
        break;
    case DifferenceKind::Attributes:
        if (!onlyHere.empty()) {
            differs.append(u"only here: ").append(joined(onlyHere));
        }
        if (!onlyThere.empty()) {
            differs.append(differs.empty() ? u"" : u"; ")
                .append(u"only in the other store: ")
                .append(joined(onlyThere));
        }
        // Both sides carry the same set of names, as with a, b against b, a, or a, a, b against a,
        // b.
        if (differs.empty()) {
            differs = u"the order or repeats of the attributes";
        }
        break;
    case DifferenceKind::Value:
        differs.append(u"values of ").append(row.attribute);
        if (attribute && otherAttribute) {
            const std::size_t count = attribute->values.size();
            const std::size_t otherCount = otherAttribute->values.size();
            // Just the first of count, type and flag word that differs is named here. When all
            // three agree, the difference is in the bytes, and the values below show where.
            if (count != otherCount) {
                differs.append(format(" (%zu here, %zu there)", count, otherCount));
            } else if (attribute->type != otherAttribute->type) {
                differs.append(u" (type)");
            } else if (attribute->flag != otherAttribute->flag) {
                differs.append(u" (flag word)");
            }
        }
        break;
    }
    lines.line(std::u16string(kMark) + u"Differs: " + differs).line(u"");
    const auto marked = [](bool mark, std::u16string_view name) {
        return std::u16string(mark ? kMark : kNoMark) + std::u16string(name);
    };
    lines.field(marked(row.kind == DifferenceKind::Class, u"Class"), here.entry.className.view())
        .field(marked(row.kind == DifferenceKind::Tag, u"Tag"),
               format("0x%" PRIx32 " (%" PRIu32 ")", here.entry.entryTag, here.entry.entryTag))
        .field(marked(row.kind == DifferenceKind::Key, u"Key"),
               format("0x%016" PRIX64, here.entry.entryKey));
    // One name a line, those only on this side first, so that none is cut off at the right.
    lines.field(marked(row.kind == DifferenceKind::Attributes, u"Attributes"),
                format("%zu", here.attributes.size()));
    for (const std::u16string_view name : onlyHere) {
        lines.line(std::u16string(kMark) + u"  " + std::u16string(name) + u" (only here)");
    }
    // Names repeated on this side are listed as often as they occur, so that a difference in
    // repeats can be seen.
    for (const AttributeFacts& each : here.attributes) {
        if (std::find(onlyHere.begin(), onlyHere.end(), each.name) == onlyHere.end()) {
            lines.line(std::u16string(kNoMark) + u"  " + each.name);
        }
    }
    if (row.kind != DifferenceKind::Value) {
        return lines.take();
    }
    lines.line(u"").field(u"  Attribute", row.attribute);
    if (attribute == nullptr) {
        return lines.line(u"  Not carried here").take();
    }
    const bool typeDiffers = otherAttribute && otherAttribute->type != attribute->type;
    const bool flagDiffers = otherAttribute && otherAttribute->flag != attribute->flag;
    lines.field(marked(typeDiffers, u"Type"), format("%u", static_cast<unsigned>(attribute->type)))
        .field(marked(flagDiffers, u"Flag word"),
               format("0x%04X", static_cast<unsigned>(attribute->flag)));
    // Values are paired by position, so one extra value at the front marks those after it as well,
    // unless they happen to equal their new partners.
    std::size_t index = 0;
    for (const std::vector<std::uint8_t>& value : attribute->values) {
        const std::vector<std::uint8_t>* other =
            otherAttribute && index < otherAttribute->values.size() ? &otherAttribute->values[index]
                                                                    : nullptr;
        // Without a partner the value counts as different from byte 0, which gives it the margin
        // mark; an empty result means the two are equal.
        const std::optional<std::size_t> at =
            other ? firstDifference(value, *other) : std::optional<std::size_t>(0);
        char16_t text[kLabelCapacity];
        FormatValueText(attribute->type, value.data(), static_cast<std::uint32_t>(value.size()),
                        text);
        // The index goes up here, after the partner was looked up, so numbers shown start at 1
        // while byte positions start at 0. For 01 02 03 against 01 05 03 the first value reads "1,
        // 3 bytes, differs from byte 1".
        std::u16string facts = format("%zu, %zu bytes", ++index, value.size());
        if (at) {
            facts.append(other ? format(", differs from byte %zu", *at) : u", not there");
        }
        lines.field(marked(at.has_value(), u"Value"), facts)
            .field(u"  Text", text)
            .line(markedDump(value, !at     ? nullptr
                                    : other ? other
                                            : &kNoBytes));
    }
    if (index == 0) {
        lines.line(u"  No values");
    }
    return lines.take();
}

// Written by FillCompareList and looked for by DifferenceOfListRow.
constexpr std::u16string_view kValuePrefix = u"value: ";

} // namespace

void FillCompareList(ListControl& list, const std::vector<Difference>& rows) {
    const FillScope fill(list);
    std::u16string kind;
    for (const Difference& row : rows) {
        // The row may land elsewhere than at the end asked for, as the list keeps an order of its
        // own; the second column must go to the index returned.
        const int index = list.insertRow(list.rowCount(), row.dn);
        if (row.kind == DifferenceKind::Value) {
            kind.assign(kValuePrefix).append(row.attribute);
        } else {
            kind.assign(DifferenceKindText(row.kind));
        }
        list.setColumnText(index, 1, kind);
    }
}

std::optional<Difference> DifferenceOfListRow(const ListControl& list, int row) {
    if (row < 0 || row >= list.rowCount()) {
        return std::nullopt;
    }
    Difference difference;
    difference.dn = list.columnText(row, 0);
    const std::u16string_view kind = list.columnText(row, 1);
    // "value: mail" gives the kind Value and the attribute "mail". A text shorter than the prefix
    // just fails the comparison.
    if (kind.substr(0, kValuePrefix.size()) == kValuePrefix) {
        difference.kind = DifferenceKind::Value;
        difference.attribute = kind.substr(kValuePrefix.size());
        return difference;
    }
    // Each kind but Value must stand here, and their texts must differ from one another; a kind
    // left out would make its rows read back as nothing.
    for (const DifferenceKind candidate :
         {DifferenceKind::OnlyInMain, DifferenceKind::OnlyInCache, DifferenceKind::Class,
          DifferenceKind::Tag, DifferenceKind::Key, DifferenceKind::Attributes}) {
        if (kind == DifferenceKindText(candidate)) {
            difference.kind = candidate;
            return difference;
        }
    }
    return std::nullopt;
}

DifferenceSides DescribeDifference(const Difference& row, KTO_DIR_ServiceInterface& mainStore,
                                   KTO_DIR_ServiceInterface& cache) {
    Side main;
    Side other;
    readSide(row, mainStore, main);
    readSide(row, cache, other);
    return {describeSide(row, main, other, u"main store"),
            describeSide(row, other, main, u"local host cache")};
}

} // namespace tarnel
