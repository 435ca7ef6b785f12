// DNs a connection's searches resolved lately, so that a walk's next search, below the DN it
// just found, costs one look-up of its parent here and one query, at any depth.
#pragma once

#include "EntryId.h"
#include "KtoSystem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kto {

// The position of the last '/' of `dn` that separates names, or npos.
std::size_t lastSeparator(std::u16string_view dn);

// Only a DN with entries below it can be the parent of a later search: a store remembers those
// its searches found a level below. What is remembered stays within a bound of DN units; past
// it all is forgotten and remembering starts again.
class RememberedDns {
public:
    // The entry `dn` names, when remembered.
    bool find(std::u16string_view dn, EntryId& id) const;
    // When `dn` is one name below a remembered DN (or below the root), that DN's entry and the
    // name, unescaped.
    bool findParent(std::u16string_view dn, EntryId& parent, std::u16string& name) const;
    // find(), else findParent() and `childId(parent, name, id)` for the last name, its status
    // in `status`. False when neither knows `dn`: the store resolves it from the root.
    template <typename ChildId>
    bool resolve(std::u16string_view dn, EntryId& id, KTO_STATUS& status, ChildId&& childId) const {
        if (find(dn, id)) {
            status = KTO_OK;
            return true;
        }
        EntryId parent = kRootId;
        std::u16string name;
        if (!findParent(dn, parent, name)) {
            return false;
        }
        status = childId(parent, std::u16string_view(name), id);
        return true;
    }
    void remember(std::u16string_view dn, EntryId id);
    void clear() noexcept;

private:
    static constexpr std::size_t kMaxUnits = 8 << 20;
    // DNs grow with depth: compare them as memory, in one pass.
    struct SameText {
        bool operator()(const std::u16string& a, const std::u16string& b) const noexcept;
    };
    std::unordered_map<std::u16string, EntryId, std::hash<std::u16string>, SameText> byDn_;
    std::size_t units_ = 0;
    mutable std::u16string key_; // room for the DN looked up
};

} // namespace kto
