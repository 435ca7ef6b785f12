// The search language, parsed once into a small tree and then asked of each entry a walk reads.
//
// Plain words (a query that does not start with '(') ask for entries whose name contains every
// word, case-insensitively with the label order's folding; '*' inside a word stands for any text.
// Anything else is a filter in the usual directory form:
//   (&(class=CLASS-Server)(|(name=*SRV*)(Description=*north*)))
// with '&', '|', '!', presence (ATTR=*), '*' wildcards in text, '=', '>=', '<=' and exact bytes
// (ATTR:hex=0a0b). name, class, tag, key and dn are the entry's own; any other name is one of
// its attributes, whose values match by their type code: text (types 7 and 23) by wildcard text,
// case-insensitively; numbers by number (decimal or 0x hex, negative where the type is signed);
// other types by the hex digits of their bytes. In a value, '\' and two hex digits stand for the
// character of that code, and '\' before any other character for that character itself.
#pragma once

#include "Directory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// What one entry offers a filter: the entry read by the walk, its own name and its full DN.
struct SearchSubject {
    KTO_DIR_Entry& entry;
    std::u16string_view name;
    std::u16string_view dn;
};

class SearchFilter {
public:
    // Parses `query` whole. On a fault, `error` gets one line ("filter: expected ')' at column
    // 17") and the filter matches nothing.
    static SearchFilter Parse(std::u16string_view query, std::string& error);

    bool valid() const noexcept { return !nodes_.empty(); }
    // Whether the entry matches. `match` gets what matched: "ATTR=value text" of the first
    // attribute value that made the filter true, or nothing when only the entry's own fields
    // (its name, class, ...) did.
    bool Matches(const SearchSubject& subject, std::u16string& match) const;
    // Whether any part of the filter reads the entry's attributes (a name search does not).
    bool readsAttributes() const noexcept { return readsAttributes_; }

    enum class Kind : std::uint8_t {
        And,
        Or,
        Not,
        Present,
        Equal,
        GreaterOrEqual,
        LessOrEqual,
        Bytes
    };
    enum class Field : std::uint8_t { Name, Class, Tag, Key, Dn, Attribute };

    struct Node {
        Kind kind = Kind::And;
        Field field = Field::Name;
        std::u16string attribute; // of Field::Attribute
        // The value: as written (escapes undone), and for '=' split at its wildcards and folded:
        // one piece for an exact value, else the text before the first '*', those between, and
        // the text after the last.
        std::u16string text;
        std::vector<std::u16string> pieces;
        bool isNumber = false; // the value reads as a number: `negative` and `magnitude`
        bool negative = false;
        std::uint64_t magnitude = 0;
        std::vector<std::uint8_t> bytes;   // of Kind::Bytes
        std::vector<std::size_t> children; // indexes into the filter's nodes
    };
    // The nodes, the root first: for tests and for showing what was understood.
    const std::vector<Node>& nodes() const noexcept { return nodes_; }

private:
    bool matches(std::size_t node, const SearchSubject& subject, std::u16string& match) const;
    bool matchesAttribute(const Node& node, const SearchSubject& subject,
                          std::u16string& match) const;

    std::vector<Node> nodes_;
    bool readsAttributes_ = false;
    friend class FilterParser;
};

// The filter "(name=*TEXT*)" for a name that contains `text`, its '*', '(', ')' and '\' escaped.
std::u16string NameContainsFilter(std::u16string_view text);

// Whether `text` matches wildcard `pieces` (as a node holds them, folded), folding `text` as the
// label order does.
bool MatchesWildcard(std::u16string_view text, const std::vector<std::u16string>& pieces);

} // namespace tarnel
