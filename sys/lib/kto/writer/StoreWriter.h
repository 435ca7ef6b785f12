// Creates a store file. Only the store tool and test fixtures link this; the browser never does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlite/Database.h"

namespace kto {

class StoreWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<std::uint8_t>;

// Writes into a temporary file beside the target and moves it into place on commit(), so a
// failed or abandoned write leaves no half-written store behind.
class StoreWriter {
public:
    static constexpr std::int64_t kRoot = 0;

    StoreWriter(std::filesystem::path target, bool overwrite);
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Names and class names are UTF-8. Returns the new entry's id.
    std::int64_t addEntry(std::int64_t parent, std::string_view name, std::string_view className,
                          std::uint32_t tag, std::uint64_t key);
    // The same by full DN (root first, '/'-joined, '\\' escapes): the parent must be written first.
    std::int64_t addEntryAt(std::string_view dn, std::string_view className, std::uint32_t tag,
                            std::uint64_t key);
    void addAttribute(std::int64_t entry, std::string_view name, std::uint32_t type,
                      std::uint16_t flag, const std::vector<Bytes>& values);
    void commit();

    // Escape hatch for tests that need a store with a fault no writer would make.
    sqlite::Database& database() { return db_; }

private:
    void check(int rc, const char* what) const;
    void createSchema();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool overwrite_;
    bool committed_ = false;
    sqlite::Database db_;
    sqlite::Statement insertEntry_;
    sqlite::Statement insertAttribute_;
    sqlite::Statement insertValue_;
    sqlite::Statement nextSeq_;
    std::unordered_map<std::u16string, std::int64_t> idsByDn_;
    std::int64_t lastAttributeEntry_ = -1;
    std::int64_t nextAttributeSeq_ = 0;
};

// Value bytes of the readable forms.
Bytes utf16Value(std::string_view utf8);                    // UTF-16LE with a terminating NUL
Bytes littleEndian(std::uint64_t value, std::size_t width); // zero-filled beyond 8 bytes

} // namespace kto
