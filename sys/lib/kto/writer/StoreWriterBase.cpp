/*
 * Turns a DN into a parent id and name for addEntry, recording the DN only once that returns
 * without throwing.
 */
#include "StoreWriterBase.h"

#include <utility>

namespace kto {

std::int64_t StoreWriterBase::addEntryAt(std::string_view dn, std::string_view className,
                                         std::uint32_t tag, std::uint64_t key) {
    WrittenDns::Place place = dns_.place(dn);
    const std::int64_t id = addEntry(place.parent, place.name, className, tag, key);
    dns_.add(std::move(place.dn), id);
    return id;
}

} // namespace kto
