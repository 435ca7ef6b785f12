// What the two store writers share: their operations, and the placing of an entry given by its
// DN, so that a store file and a PostgreSQL store are written the same way.
#pragma once

#include "WriterInput.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kto {

using Bytes = std::vector<std::uint8_t>;

class StoreWriterBase {
public:
    static constexpr std::int64_t kRoot = 0;

    virtual ~StoreWriterBase() = default;
    StoreWriterBase(const StoreWriterBase&) = delete;
    StoreWriterBase& operator=(const StoreWriterBase&) = delete;

    // Names and class names are UTF-8. Returns the new entry's id.
    virtual std::int64_t addEntry(std::int64_t parent, std::string_view name,
                                  std::string_view className, std::uint32_t tag,
                                  std::uint64_t key) = 0;
    // The same by full DN (root first, '/'-joined, '\\' escapes): the parent must be written
    // first, by DN too.
    std::int64_t addEntryAt(std::string_view dn, std::string_view className, std::uint32_t tag,
                            std::uint64_t key);
    // Refuses a second attribute of the same name in one entry.
    virtual void addAttribute(std::int64_t entry, std::string_view name, std::uint16_t type,
                              std::uint16_t flag, const std::vector<Bytes>& values) = 0;
    virtual void commit() = 0;

protected:
    StoreWriterBase() = default;

private:
    WrittenDns dns_;
};

} // namespace kto
