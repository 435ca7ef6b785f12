// What both store writers check of what they are given, and how both place an entry given by
// its DN, so a store file and a PostgreSQL store refuse and accept the same input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kto {

// Throws StoreWriteError for an empty name, or a NUL in the name or the class name.
void checkEntryInput(std::string_view name, std::string_view className);
// Throws StoreWriteError for a NUL in the name.
void checkAttributeName(std::string_view name);

// The DNs of the entries written so far, each as the writer would write it, with its id.
class WrittenDns {
public:
    struct Place {
        std::int64_t parent = 0;
        std::string name;  // UTF-8, unescaped
        std::u16string dn; // the entry's own DN, escaped as the writers escape names
    };

    // Where the entry `dn` (UTF-8) goes. Throws StoreWriteError for a malformed DN or one
    // whose parent is not written yet.
    Place place(std::string_view dn) const;
    // The entry at `dn` has been written as `id`.
    void add(std::u16string dn, std::int64_t id);

private:
    std::unordered_map<std::u16string, std::int64_t> ids_;
};

} // namespace kto
