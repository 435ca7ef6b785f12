/*
 * Finds how far down a store a typed DN leads, and words the failure for the user. The DN is split
 * into names, which are looked up from the top until one is missing; if that happens, neighbouring
 * names are joined in case a '/' was typed unescaped inside a name. UnresolvedDnText then works
 * from that result without reading the store again.
 */
#include "DnResolve.h"

#include "DnPath.h"
#include "EntryLookup.h"
#include "KtoText.h"

namespace tarnel {

namespace {

// Names are held unescaped and escaped here: "a" and "b/c" give a/b\/c.
std::u16string joinDn(const std::vector<std::u16string>& names, std::size_t count) {
    std::u16string dn;
    for (std::size_t i = 0; i < count && i < names.size(); ++i) {
        AppendDnName(dn, names[i]);
    }
    return dn;
}

bool namesEntry(KTO_DIR_ServiceInterface& directory, std::u16string_view dn) {
    KTO_DIR_Entry entry;
    KTOString name;
    return ReadEntry(directory, dn, entry, name);
}

// Counts the leading names that lead to an entry, with one read per level. It stops at the first
// miss, so names further down are not tried.
std::size_t resolvedNames(KTO_DIR_ServiceInterface& directory,
                          const std::vector<std::u16string>& names) {
    std::size_t resolved = 0;
    while (resolved < names.size() && namesEntry(directory, joinDn(names, resolved + 1))) {
        ++resolved;
    }
    return resolved;
}

void appendQuoted(std::u16string& text, std::u16string_view part) {
    text += u'\u201C';
    text += part;
    text += u'\u201D';
}

} // namespace

DnResolution ResolveDn(KTO_DIR_ServiceInterface& directory, std::u16string_view dn) {
    DnResolution resolution;
    resolution.wellFormed = !dn.empty() && kto::splitDn(dn, resolution.names);
    if (!resolution.wellFormed) {
        resolution.names.clear();
        return resolution;
    }
    resolution.resolved = resolvedNames(directory, resolution.names);
    if (resolution.found()) {
        return resolution;
    }
    // A '/' meant inside a name, not between two: the neighbours around the first name not
    // found, then those before it, read as one.
    const std::size_t missing = resolution.resolved;
    // With a, b, c and b missing, "b/c" under a is tried first, then "a/b" with c below it. Only
    // one pair is joined at a time, and a suggestion is made only when the whole joined DN is
    // found.
    std::vector<std::size_t> joins; // the first of the two names read as one
    if (missing + 1 < resolution.names.size()) {
        joins.push_back(missing);
    }
    if (missing > 0) {
        joins.push_back(missing - 1);
    }
    for (const std::size_t first : joins) {
        std::vector<std::u16string> joined = resolution.names;
        joined[first] += u'/';
        joined[first] += joined[first + 1];
        joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(first) + 1);
        if (resolvedNames(directory, joined) == joined.size()) {
            resolution.suggestion = joinDn(joined, joined.size());
            break;
        }
    }
    return resolution;
}

// Empty when the DN was found. `dn` is quoted only if malformed, when there are no names to quote.
std::u16string UnresolvedDnText(const DnResolution& resolution, std::u16string_view dn) {
    std::u16string text;
    if (!resolution.wellFormed) {
        text = u"Not a DN: ";
        appendQuoted(text, dn);
        return text;
    }
    if (resolution.found()) {
        return text;
    }
    // In range only because found() was ruled out above: `resolved` is then the index of the first
    // missing name.
    const std::u16string& missing = resolution.names[resolution.resolved];
    if (resolution.resolved == 0) {
        text = u"The store has no top-level entry ";
        appendQuoted(text, missing);
    } else {
        appendQuoted(text, joinDn(resolution.names, resolution.resolved));
        text += u" has no child ";
        appendQuoted(text, missing);
    }
    if (!resolution.suggestion.empty()) {
        text += u"; did you mean ";
        appendQuoted(text, resolution.suggestion);
        text += u'?';
    }
    return text;
}

} // namespace tarnel
