#include "CompareDetails.h"

#include "EntryLookup.h"
#include "LevelFacts.h"
#include "NodeDetails.h"
#include "NodeText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace tarnel {
namespace {

template <typename... Args> std::u16string format(const char* pattern, Args... args) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, pattern, args...);
    return std::u16string(text, text + (length > 0 ? std::min<int>(length, sizeof text - 1) : 0));
}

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

std::u16string describeSide(const Difference& row, KTO_DIR_ServiceInterface& directory,
                            std::u16string_view storeName) {
    Lines lines;
    lines.field(u"Store", storeName).field(u"DN", row.dn);
    KTO_DIR_Entry entry;
    KTOString name;
    if (!ReadEntry(directory, row.dn, entry, name)) {
        return lines.line(u"No such entry here").take();
    }
    lines.field(u"Class", entry.className.view())
        .field(u"Tag", format("0x%" PRIx32 " (%" PRIu32 ")", entry.entryTag, entry.entryTag))
        .field(u"Key", format("0x%016" PRIX64, entry.entryKey));
    const std::vector<AttributeFacts> attributes = ReadAttributes(entry);
    std::u16string names;
    for (const AttributeFacts& attribute : attributes) {
        names.append(names.empty() ? u"" : u", ").append(attribute.name);
    }
    lines.field(u"Attributes", names);
    if (row.kind != DifferenceKind::Value) {
        return lines.take();
    }
    lines.line(u"").field(u"Attribute", row.attribute);
    // A repeated name reads as its first attribute.
    const auto found =
        std::find_if(attributes.begin(), attributes.end(), [&](const AttributeFacts& attribute) {
            return attribute.name == row.attribute;
        });
    if (found == attributes.end()) {
        return lines.line(u"Not carried here").take();
    }
    lines.field(u"Type", format("%u", static_cast<unsigned>(found->type)))
        .field(u"Flag word", format("0x%04X", static_cast<unsigned>(found->flag)));
    std::size_t index = 0;
    for (const std::vector<std::uint8_t>& value : found->values) {
        char16_t text[kLabelCapacity];
        FormatValueText(found->type, value.data(), static_cast<std::uint32_t>(value.size()), text);
        lines.field(u"Value", format("%zu, %zu bytes", ++index, value.size()))
            .field(u"Text", text)
            .line(HexDump(value.data(), value.size(), kDumpedBytes));
    }
    if (index == 0) {
        lines.line(u"No values");
    }
    return lines.take();
}

constexpr std::u16string_view kValuePrefix = u"value: ";

} // namespace

void FillCompareList(ListControl& list, const std::vector<Difference>& rows) {
    const FillScope fill(list);
    std::u16string kind;
    for (const Difference& row : rows) {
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
    if (kind.substr(0, kValuePrefix.size()) == kValuePrefix) {
        difference.kind = DifferenceKind::Value;
        difference.attribute = kind.substr(kValuePrefix.size());
        return difference;
    }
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
    return {describeSide(row, mainStore, u"main store"),
            describeSide(row, cache, u"local host cache")};
}

} // namespace tarnel
