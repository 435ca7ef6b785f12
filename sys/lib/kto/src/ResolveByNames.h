// The way from the root to the entry a DN names, one name at a time: what each backend falls
// back on when it knows nothing of the DN's ancestors.
#pragma once

#include "KtoText.h"
#include "StoreBackend.h"

#include <string>
#include <string_view>
#include <vector>

namespace kto {

// `childId(parent, name, id)` finds the child of `parent` called `name`, with the backend's
// status; the first status that is not KTO_OK ends the way.
template <typename ChildId>
KTO_STATUS resolveByNames(std::u16string_view dn, EntryId& id, ChildId&& childId) {
    std::vector<std::u16string> names;
    if (!splitDn(dn, names)) {
        return KTO_E_BAD_ARGUMENT;
    }
    EntryId current = kRootId;
    for (const std::u16string& name : names) {
        if (const KTO_STATUS status = childId(current, name, current); status != KTO_OK) {
            return status;
        }
    }
    id = current;
    return KTO_OK;
}

} // namespace kto
