/*
 * Checks names for the store writers and maps DNs to entry ids: place() looks up the parent that
 * an earlier add() recorded, and changes nothing itself.
 */
#include "WriterInput.h"

#include "KtoText.h"
#include "StoreWriter.h"

#include <utility>
#include <vector>

namespace kto {
namespace {

void refuseNul(std::string_view text, const char* what) {
    if (text.find('\0') != std::string_view::npos) {
        throw StoreWriteError(std::string(what) + " holds a NUL character");
    }
}

} // namespace

void checkEntryInput(std::string_view name, std::string_view className) {
    if (name.empty()) {
        throw StoreWriteError("an entry needs a name");
    }
    refuseNul(name, "a name");
    refuseNul(className, "a class name");
}

void checkAttributeName(std::string_view name) {
    refuseNul(name, "an attribute name");
}

WrittenDns::Place WrittenDns::place(std::string_view dn) const {
    const std::u16string fullDn = toUtf16(dn);
    std::vector<std::u16string> names;
    if (!splitDn(fullDn, names) || names.empty()) {
        throw StoreWriteError("malformed DN \"" + std::string(dn) + "\"");
    }
    // Joined again from the split names, so the key has the same escaping as the DNs that place()
    // builds for add(); for a/b/c it is a/b.
    std::u16string parentDn;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (i) {
            parentDn.push_back(u'/');
        }
        parentDn += escapeDnName(names[i]);
    }
    Place place;
    place.parent = StoreWriter::kRoot;
    // A DN of one name leaves parentDn empty and goes directly under kRoot.
    if (!parentDn.empty()) {
        const auto found = ids_.find(parentDn);
        if (found == ids_.end()) {
            throw StoreWriteError("the parent of \"" + std::string(dn) +
                                  "\" is not written before it");
        }
        place.parent = found->second;
    }
    place.name = toUtf8(names.back());
    place.dn = parentDn.empty() ? std::u16string() : parentDn + u'/';
    place.dn += escapeDnName(names.back());
    return place;
}

void WrittenDns::add(std::u16string dn, std::int64_t id) {
    // emplace keeps the first id when a DN is added twice, so later children still go under the
    // first entry.
    ids_.emplace(std::move(dn), id);
}

} // namespace kto
