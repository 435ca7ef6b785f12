#include "StoreBackend.h"

#include <algorithm>

namespace kto {
namespace {

// Whether `dn` is exactly the DN form of the one name `name` (what appending it would write).
bool isEscapedName(std::u16string_view dn, std::u16string_view name) noexcept {
    if (name.empty()) {
        return false; // an empty name makes a malformed DN, which the store must refuse
    }
    std::size_t at = 0;
    for (const char16_t unit : name) {
        if (unit == u'/' || unit == u'\\') {
            if (at >= dn.size() || dn[at] != u'\\') {
                return false;
            }
            ++at;
        }
        if (at >= dn.size() || dn[at] != unit) {
            return false;
        }
        ++at;
    }
    return at == dn.size();
}

} // namespace

void WalkPath::begin(const std::shared_ptr<ReadHold>& hold) {
    if (hold && hold_.lock() == hold) {
        return;
    }
    hold_ = hold;
    path_.clear();
    marks_.clear();
    owner_ = nullptr;
    delivered_ = nullptr;
}

std::size_t WalkPath::deepestMark(std::u16string_view dn) const noexcept {
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(path_.begin(), path_.end(), dn.begin(), dn.end()).first - path_.begin());
    // Marks are whole DNs, so one within the common part names an ancestor of `dn` (or `dn`)
    // when `dn` goes on with a separator there; every shallower one then does too.
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), common,
                                 [](std::size_t length, const std::pair<std::size_t, EntryId>& m) {
                                     return length < m.first;
                                 });
    std::size_t count = static_cast<std::size_t>(mark - marks_.begin());
    if (count > 0) {
        const std::size_t length = marks_[count - 1].first;
        if (length != dn.size() && dn[length] != u'/') {
            --count;
        }
    }
    return count; // marks_[count - 1] when count > 0, else the root
}

bool WalkPath::find(std::u16string_view dn, EntryId& id) {
    if (dn.empty()) {
        id = kRootId;
        return true;
    }
    const std::size_t count = deepestMark(dn);
    const std::size_t length = count ? marks_[count - 1].first : 0;
    const EntryId parent = count ? marks_[count - 1].second : kRootId;
    if (count && length == dn.size()) {
        id = parent;
        return true;
    }
    const std::size_t nameStart = count ? length + 1 : 0;
    if (!delivered_ || deliveredParent_ != parent ||
        !isEscapedName(dn.substr(nameStart), delivered_->name)) {
        return false;
    }
    id = delivered_->id;
    extend(count, dn, id);
    return true;
}

void WalkPath::learn(std::u16string_view dn, EntryId id) {
    if (!dn.empty()) {
        extend(deepestMark(dn), dn, id);
    }
}

void WalkPath::extend(std::size_t mark, std::u16string_view dn, EntryId id) {
    marks_.resize(mark);
    path_.assign(dn);
    marks_.emplace_back(dn.size(), id);
}

void WalkPath::delivered(const void* owner, EntryId parent, const EntryRow& row) noexcept {
    owner_ = owner;
    deliveredParent_ = parent;
    delivered_ = &row;
}

void WalkPath::forget(const void* owner) noexcept {
    if (owner_ == owner) {
        owner_ = nullptr;
        delivered_ = nullptr;
    }
}

} // namespace kto
