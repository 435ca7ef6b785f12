#include "RememberedDns.h"

#include "KtoText.h"

#include <cstring>
#include <vector>

namespace kto {

// Found from the end, so the cost is that of the last name, not of the whole DN.
std::size_t lastSeparator(std::u16string_view dn) {
    for (std::size_t end = dn.size(); end > 0;) {
        const std::size_t slash = dn.find_last_of(u'/', end - 1);
        if (slash == std::u16string_view::npos) {
            return slash;
        }
        std::size_t backslashes = 0;
        while (backslashes < slash && dn[slash - 1 - backslashes] == u'\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return slash;
        }
        end = slash;
    }
    return std::u16string_view::npos;
}

bool RememberedDns::SameText::operator()(const std::u16string& a,
                                         const std::u16string& b) const noexcept {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

bool RememberedDns::find(std::u16string_view dn, EntryId& id) const {
    if (byDn_.empty()) {
        return false;
    }
    key_.assign(dn);
    const auto found = byDn_.find(key_);
    if (found == byDn_.end()) {
        return false;
    }
    id = found->second;
    return true;
}

bool RememberedDns::findParent(std::u16string_view dn, EntryId& parent,
                               std::u16string& name) const {
    const std::size_t separator = lastSeparator(dn);
    if (separator == std::u16string_view::npos) {
        parent = kRootId;
    } else if (!find(dn.substr(0, separator), parent)) {
        return false;
    }
    std::vector<std::u16string> names;
    const std::u16string_view last =
        separator == std::u16string_view::npos ? dn : dn.substr(separator + 1);
    if (!splitDn(last, names) || names.size() != 1) {
        return false;
    }
    name = std::move(names.front());
    return true;
}

void RememberedDns::remember(std::u16string_view dn, EntryId id) {
    if (units_ + dn.size() > kMaxUnits) {
        byDn_.clear(); // the latest DN is kept below: it is the likeliest parent next
        units_ = 0;
    }
    if (byDn_.emplace(dn, id).second) {
        units_ += dn.size();
    }
}

void RememberedDns::clear() noexcept {
    byDn_.clear();
    units_ = 0;
}

} // namespace kto
