/*
 * Reads one level of the store into plain structures that own their data, keyed by the labels the
 * tree shows. ReadLevel() searches below a DN, works out each entry's label and calls
 * ReadAttributes() for its attributes, which copies names, types, flags and value bytes. Labels
 * have a fixed capacity and can coincide, so both levels of the result are multimaps and a lookup
 * may give several matches.
 */
#include "LevelFacts.h"

#include "NodeRecord.h"
#include "NodeText.h"
#include "TextWriter.h"

namespace tarnel {

std::vector<AttributeFacts> ReadAttributes(KTO_DIR_Entry& entry) {
    std::vector<AttributeFacts> attributes;
    KTOString name;
    KTOString other;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    for (KTO_STATUS rc = entry.GetFirstAttribute(name, other, type, count); rc == KTO_OK;
         rc = entry.GetNextAttribute(name, other, type, count)) {
        AttributeFacts attribute;
        attribute.name = name.view();
        attribute.type = type;
        // Looked up by name; when there is no descriptor the flag stays 0.
        if (const KTO_DIR_Attribute* descriptor = entry.GetAttribute(name.text())) {
            attribute.flag = descriptor->flagWord;
        }
        const void* value = nullptr;
        std::uint32_t length = 0;
        std::uint32_t extra = 0;
        for (KTO_STATUS valueRc = entry.GetFirstValue(name.text(), value, length, extra);
             valueRc == KTO_OK; valueRc = entry.GetNextValue(name.text(), value, length, extra)) {
            const auto* bytes = static_cast<const std::uint8_t*>(value);
            // Copied, so the facts do not depend on the entry, which ReadLevel reuses for the next
            // one.
            attribute.values.emplace_back(bytes, bytes + length);
        }
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

std::string HexOf(const void* bytes, std::uint32_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::string hex;
    // Widened before doubling, since twice a 32-bit length can overflow 32 bits.
    hex.reserve(2 * static_cast<std::size_t>(length));
    for (std::uint32_t i = 0; i < length; ++i) {
        hex.push_back(kDigits[data[i] >> 4]);
        hex.push_back(kDigits[data[i] & 0xF]);
    }
    return hex;
}

std::multimap<std::u16string, EntryFacts> ReadLevel(KTO_DIR_ServiceInterface& directory,
                                                    std::u16string_view dn) {
    std::multimap<std::u16string, EntryFacts> level;
    const std::u16string base(dn);
    KTO_DIR_SearchHelper search(directory, 1, base.c_str(), 1, u"*", u"*");
    std::uint32_t count = 0;
    // A failed search and a level without entries both give an empty map; the caller cannot tell
    // them apart.
    if (search.Search(count) != KTO_OK) {
        return level;
    }
    KTOString relativeName;
    KTO_DIR_Entry entry;
    for (KTO_STATUS rc = search.GetFirstEntry(relativeName, entry); rc == KTO_OK;
         rc = search.GetNextEntry(relativeName, entry)) {
        EntryFacts facts;
        // Started afresh from the base for each entry, because appending a name changes it in
        // place.
        KTOString fullDn(dn);
        fullDn.appendDistinguishedName(relativeName.view());
        facts.dn = fullDn.view();
        facts.name = relativeName.view();
        facts.className = entry.className.view();
        facts.tag = entry.entryTag;
        facts.key = entry.entryKey;
        // The search gives a relative name; the full DN is set before the label is made and the
        // attributes are read.
        entry.SetDN(fullDn);
        char16_t label[kLabelCapacity];
        FormatEntryLabel(entry, relativeName.view(), label);
        for (AttributeFacts& attribute : ReadAttributes(entry)) {
            char16_t attributeLabel[kAttributeLabelCapacity];
            // Must be built as the tree builds an attribute node's label, or a lookup by label
            // finds nothing.
            TextWriter(attributeLabel).text(u" ").visible(attribute.name);
            facts.attributes.emplace(std::u16string(attributeLabel), std::move(attribute));
        }
        // Entries with equal labels are all kept, in the order the store gave them.
        level.emplace(std::u16string(label), std::move(facts));
    }
    return level;
}

} // namespace tarnel
