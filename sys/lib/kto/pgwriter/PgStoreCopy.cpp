/*
 * Streams the entries of a store file into a PgStoreWriter. readStore calls back once per entry,
 * and the callback hands over the entry and then its attributes, translating the parent's id
 * through a map of the entries already copied. A parent must therefore arrive before its children;
 * an entry whose parent is not in the map stops the copy with an exception.
 */
#include "PgStoreCopy.h"

#include "KtoStoreTool.h"
#include "KtoText.h"
#include "KtoValue.h"

#include <unordered_map>

namespace kto {

std::size_t copyStore(const std::filesystem::path& store, PgStoreWriter& writer) {
    // Parent 0 stands for the root, which has no entry of its own, so it is mapped beforehand.
    std::unordered_map<std::int64_t, std::int64_t> copied{{0, PgStoreWriter::kRoot}};
    std::size_t count = 0;
    const KTO_STATUS status = tool::readStore(store.string(), [&](const tool::StoredEntry& entry) {
        const auto parent = copied.find(entry.parent);
        if (parent == copied.end() || !entry.integers || entry.tag < 0 ||
            entry.tag > std::int64_t{UINT32_MAX}) {
            throw StoreWriteError("entry " + std::to_string(entry.id) +
                                  " cannot be copied (see ktostore check)");
        }
        const std::int64_t copy = writer.addEntry(
            parent->second, toUtf8(entry.name), entry.className,
            static_cast<std::uint32_t>(entry.tag), static_cast<std::uint64_t>(entry.key));
        copied.emplace(entry.id, copy);
        for (const tool::StoredAttribute& attribute : entry.attributes) {
            // Tested before the casts below, which would otherwise turn type 65536 into 0.
            if (!attribute.integers || attribute.type < 0 || attribute.type > UINT16_MAX ||
                attribute.flag < 0 || attribute.flag > UINT16_MAX) {
                throw StoreWriteError("entry " + std::to_string(entry.id) +
                                      " cannot be copied (see ktostore check)");
            }
            writer.addAttribute(copy, attribute.name, static_cast<std::uint16_t>(attribute.type),
                                static_cast<std::uint16_t>(attribute.flag), attribute.values);
        }
        ++count;
    });
    if (status != KTO_OK) {
        throw StoreWriteError(store.string() + ": " + std::string(statusText(status)));
    }
    return count;
}

} // namespace kto
