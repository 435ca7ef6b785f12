/*
 * Parses a search query into a flat vector of nodes and tests entries against them.
 * SearchFilter::Parse runs a FilterParser, which reads either a parenthesised filter or plain
 * words and links nodes to their children by index. Matches evaluates recursively from node 0, so
 * the parser has to add a parent before its children. Wildcard pieces are folded during the parse,
 * and matching then folds just the entry's side. The same recursion collects in `match` which
 * attribute value made the entry fit.
 */
#include "SearchFilter.h"

#include "KtoValue.h"
#include "LabelOrder.h"
#include "NodeText.h"

#include <algorithm>
#include <array>

namespace tarnel {
namespace {

// Deeper nesting than any person writes; it keeps the parse and the match off the stack's end.
constexpr int kMostNesting = 100;

bool isSpace(char16_t unit) noexcept {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Gives -1 for anything but a hex digit. Decimal numbers are read through it too, so readNumber
// checks the digit against its base as well.
int hexDigit(char16_t unit) noexcept {
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'a' && unit <= u'f') {
        return unit - u'a' + 10;
    }
    if (unit >= u'A' && unit <= u'F') {
        return unit - u'A' + 10;
    }
    return -1;
}

// Folding goes unit by unit and keeps the length, which lets the matching below compare sizes
// before it compares text.
std::u16string folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& unit : out) {
        unit = foldLabelUnit(unit);
    }
    return out;
}

// `lower` must be folded already; only `text` is folded here.
bool equalsFolded(std::u16string_view text, std::u16string_view lower) noexcept {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (foldLabelUnit(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

// Where folded `piece` first lies in `text` at or after `from`; npos when nowhere.
std::size_t findFolded(std::u16string_view text, std::u16string_view piece,
                       std::size_t from) noexcept {
    // An empty piece fits where the search stands, so a doubled '*' means the same as a single one
    // between two other pieces.
    if (piece.empty()) {
        return from;
    }
    if (text.size() < piece.size()) {
        return std::u16string_view::npos;
    }
    const char16_t first = piece.front();
    // The sum is compared, not a difference, so a `from` near the end cannot wrap below zero.
    for (std::size_t at = from; at + piece.size() <= text.size(); ++at) {
        if (foldLabelUnit(text[at]) != first) {
            continue;
        }
        std::size_t i = 1;
        while (i < piece.size() && foldLabelUnit(text[at + i]) == piece[i]) {
            ++i;
        }
        if (i == piece.size()) {
            return at;
        }
    }
    return std::u16string_view::npos;
}

// Reads "123", "-5" or "0x1F" whole.
bool readNumber(std::u16string_view text, bool& negative, std::uint64_t& magnitude) {
    // A false return may leave part of a number in the outputs, so callers have to go by the
    // result.
    negative = false;
    magnitude = 0;
    std::size_t at = 0;
    if (!text.empty() && text[0] == u'-') {
        negative = true;
        at = 1;
    }
    unsigned base = 10;
    // A minus sign excludes hex, so "-0x1F" fails at its 'x'. A bare "0x" stays decimal and fails
    // there too.
    if (!negative && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        at = 2;
    }
    // Nothing is left to read when the text is empty or just "-".
    if (at >= text.size()) {
        return false;
    }
    for (; at < text.size(); ++at) {
        const int digit = hexDigit(text[at]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return false;
        }
        // Tested by division before the multiplication, which could wrap. With 1844674407370955161
        // read so far, a next digit 5 gives exactly UINT64_MAX and passes, while 6 is refused.
        if (magnitude > (UINT64_MAX - static_cast<unsigned>(digit)) / base) {
            return false; // beyond 64 bits
        }
        magnitude = magnitude * base + static_cast<unsigned>(digit);
    }
    // "-0" has to become plain 0, because compareNumbers decides on differing signs before it
    // looks at the magnitudes.
    if (negative && magnitude == 0) {
        negative = false;
    }
    return true;
}

// -1, 0 or 1 as the signed number (aNegative, a) is below, at or above (bNegative, b).
int compareNumbers(bool aNegative, std::uint64_t a, bool bNegative, std::uint64_t b) noexcept {
    if (aNegative != bNegative) {
        return aNegative ? -1 : 1;
    }
    if (a == b) {
        return 0;
    }
    // Of two negative numbers the one with the larger magnitude is lower: -5 against -3 compares 5
    // > 3 and gives -1.
    const bool less = aNegative ? a > b : a < b;
    return less ? -1 : 1;
}

bool compares(SearchFilter::Kind kind, int order) noexcept {
    switch (kind) {
    case SearchFilter::Kind::Equal:
        return order == 0;
    case SearchFilter::Kind::GreaterOrEqual:
        return order >= 0;
    case SearchFilter::Kind::LessOrEqual:
        return order <= 0;
    default:
        return false;
    }
}

// A query value that did not read as a number fits no numeric value, whatever the operator.
bool matchesNumber(const SearchFilter::Node& node, bool negative, std::uint64_t magnitude) {
    return node.isNumber &&
           compares(node.kind, compareNumbers(negative, magnitude, node.negative, node.magnitude));
}

// Equality uses the folded pieces, with their wildcards. The ordered operators give compareLabels
// the query's text with its escapes undone but not folded.
bool matchesText(const SearchFilter::Node& node, std::u16string_view text) {
    if (node.kind == SearchFilter::Kind::Equal) {
        return MatchesWildcard(text, node.pieces);
    }
    return compares(node.kind, compareLabels(text, node.text));
}

} // namespace

// Units with a meaning in the filter syntax become a backslash and two hex digits, which
// FilterParser::unit turns back into plain characters: a*b gives (name=*a\2ab*). An empty text
// gives (name=**), which fits every name.
std::u16string NameContainsFilter(std::u16string_view text) {
    std::u16string filter = u"(name=*";
    for (const char16_t unit : text) {
        switch (unit) {
        case u'*':
            filter += u"\\2a";
            break;
        case u'(':
            filter += u"\\28";
            break;
        case u')':
            filter += u"\\29";
            break;
        case u'\\':
            filter += u"\\5c";
            break;
        default:
            filter.push_back(unit);
        }
    }
    return filter + u"*)";
}

// The pieces are the folded texts around the '*'s: "a*b*c" is a, b, c, and a '*' at either end
// leaves an empty piece there. A single piece means no '*', so the whole text has to be equal.
bool MatchesWildcard(std::u16string_view text, const std::vector<std::u16string>& pieces) {
    if (pieces.empty()) {
        return false;
    }
    if (pieces.size() == 1) {
        return equalsFolded(text, pieces.front());
    }
    const std::u16string& head = pieces.front();
    const std::u16string& tail = pieces.back();
    // The two sizes are added so that head and tail cannot share units: "ab*ba" must not fit
    // "aba". The test also keeps the subtractions below from wrapping, so it has to come first.
    if (text.size() < head.size() + tail.size() ||
        !equalsFolded(text.substr(0, head.size()), head) ||
        !equalsFolded(text.substr(text.size() - tail.size()), tail)) {
        return false;
    }
    // The pieces between, each where it first fits, in order, between the head and the tail.
    const std::u16string_view middle =
        text.substr(head.size(), text.size() - head.size() - tail.size());
    std::size_t at = 0;
    // Taking the earliest fit is enough without trying others, since it leaves the most text for
    // the pieces that follow.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::size_t found = findFolded(middle, pieces[i], at);
        if (found == std::u16string_view::npos) {
            return false;
        }
        at = found + pieces[i].size();
    }
    return true;
}

// A recursive descent over the query, one node a parenthesised part.
class FilterParser {
public:
    // The parser keeps a view and a reference, so the query's text and the filter must outlive it.
    FilterParser(std::u16string_view query, SearchFilter& filter)
        : query_(query), filter_(filter) {}

    bool parse(std::string& error) {
        skipSpaces();
        if (at_ >= query_.size()) {
            return fail("expected a filter", error);
        }
        // Without a leading '(' the whole query is plain words, where a later parenthesis is an
        // ordinary character: "foo (bar" looks for "foo" and "(bar".
        if (query_[at_] != u'(') {
            return plainWords(error);
        }
        if (!item(0, error)) {
            return false;
        }
        skipSpaces();
        if (at_ < query_.size()) {
            return fail("unexpected text after the filter", error);
        }
        return true;
    }

private:
    // Returns false so that callers can return it directly. The column comes from at_, counted
    // from 1 in UTF-16 units, which is why several callers move at_ back to the offending place
    // first.
    bool fail(const char* what, std::string& error) {
        error = std::string("filter: ") + what + " at column " + std::to_string(at_ + 1);
        return false;
    }

    void skipSpaces() {
        while (at_ < query_.size() && isSpace(query_[at_])) {
            ++at_;
        }
    }

    // Hands out an index and not a reference, because a later push_back may move the nodes.
    std::size_t add(SearchFilter::Node node) {
        filter_.nodes_.push_back(std::move(node));
        return filter_.nodes_.size() - 1;
    }

    // Every word must be in the name.
    bool plainWords(std::string&) {
        // Added before the words so that it is node 0. Its kind is left at the default, which has
        // to be And for every word to count.
        const std::size_t root = add({});
        while (true) {
            skipSpaces();
            if (at_ >= query_.size()) {
                break;
            }
            const std::size_t start = at_;
            while (at_ < query_.size() && !isSpace(query_[at_])) {
                ++at_;
            }
            SearchFilter::Node word;
            word.kind = SearchFilter::Kind::Equal;
            word.field = SearchFilter::Field::Name;
            word.text = std::u16string(query_.substr(start, at_ - start));
            // This empty piece and the one added at the end act as a '*' on both sides, so the
            // word may lie anywhere in the name: "ab*c" becomes "", "ab", "c", "". A backslash is
            // not an escape in plain words.
            word.pieces.emplace_back();
            std::u16string piece;
            for (const char16_t unit : word.text) {
                if (unit == u'*') {
                    word.pieces.push_back(folded(piece));
                    piece.clear();
                } else {
                    piece.push_back(unit);
                }
            }
            word.pieces.push_back(folded(piece));
            word.pieces.emplace_back();
            const std::size_t child = add(std::move(word));
            // The parent is looked up again by index, since adding the child may have moved it.
            filter_.nodes_[root].children.push_back(child);
        }
        return true;
    }

    // "(" then a list, a negation or a comparison, then ")"; the node's index in `made`.
    bool item(int depth, std::string& error, std::size_t* made = nullptr) {
        // Depth counts from 0, so 101 items may lie within each other and one more is refused.
        // Since the nodes mirror the nesting, this bounds the recursion of SearchFilter::matches
        // as well.
        if (depth > kMostNesting) {
            return fail("nested too deep", error);
        }
        skipSpaces();
        if (at_ >= query_.size() || query_[at_] != u'(') {
            return fail("expected '('", error);
        }
        ++at_;
        skipSpaces();
        if (at_ >= query_.size()) {
            return fail("expected a filter", error);
        }
        std::size_t node = 0;
        const char16_t unit = query_[at_];
        if (unit == u'&' || unit == u'|' || unit == u'!') {
            ++at_;
            SearchFilter::Node list;
            list.kind = unit == u'&'   ? SearchFilter::Kind::And
                        : unit == u'|' ? SearchFilter::Kind::Or
                                       : SearchFilter::Kind::Not;
            // The list goes in before its children are parsed, which gives the outermost one index
            // 0.
            node = add(std::move(list));
            // The body runs at least once, so "(&)" is an error and a list has at least one child.
            // A '!' takes exactly one; a second child after it fails at the check for ')'.
            do {
                std::size_t child = 0;
                if (!item(depth + 1, error, &child)) {
                    return false;
                }
                filter_.nodes_[node].children.push_back(child);
                skipSpaces();
            } while (unit != u'!' && at_ < query_.size() && query_[at_] == u'(');
        } else if (!comparison(error, node)) {
            return false;
        }
        skipSpaces();
        // A comparison stops at its closing ')' without taking it, so this check serves lists and
        // comparisons alike.
        if (at_ >= query_.size() || query_[at_] != u')') {
            return fail("expected ')'", error);
        }
        ++at_;
        if (made) {
            *made = node;
        }
        return true;
    }

    // One unit of a name or value, its escape undone; `wild` says it was an unescaped '*'.
    bool unit(std::string& error, char16_t& out, bool& wild) {
        // The caller has to make sure that at_ is inside the query.
        wild = false;
        out = query_[at_];
        if (out != u'\\') {
            wild = out == u'*';
            ++at_;
            return true;
        }
        if (at_ + 1 >= query_.size()) {
            return fail("expected a character after '\\'", error);
        }
        const int high = hexDigit(query_[at_ + 1]);
        const int low = at_ + 2 < query_.size() ? hexDigit(query_[at_ + 2]) : -1;
        // Two hex digits win over a single escaped character: \2a is a literal '*', \( is '(', and
        // \5x is '5' followed by an ordinary x. `wild` stays false for all of them.
        if (high >= 0 && low >= 0) {
            out = static_cast<char16_t>(high * 16 + low);
            at_ += 3;
        } else {
            out = query_[at_ + 1];
            at_ += 2;
        }
        return true;
    }

    // Starts at the first unit of the name and, on success, leaves at_ on the closing ')' or at
    // the end of the query, which item checks.
    bool comparison(std::string& error, std::size_t& made) {
        SearchFilter::Node node;
        const std::size_t nameStart = at_;
        std::u16string name;
        while (at_ < query_.size()) {
            const char16_t next = query_[at_];
            // The test looks at the raw query, so an escaped \= becomes part of the name. '(' and
            // '~' end the name too, though no operator starts with them, so "a~=b" is an error.
            if (next == u'=' || next == u'<' || next == u'>' || next == u':' || next == u'(' ||
                next == u')' || next == u'~') {
                break;
            }
            char16_t got = 0;
            bool wild = false;
            if (!unit(error, got, wild)) {
                return false;
            }
            if (wild) {
                // The '*' has been read already; one step back makes the error's column point at
                // it.
                at_ -= 1;
                return fail("'*' in an attribute name", error);
            }
            // The name goes to the entry as a C string later, where a NUL would cut it short.
            if (got == 0) {
                return fail("a NUL in an attribute name", error); // no store's name holds one
            }
            name.push_back(got);
        }
        // "(size =5)" names size. Spaces after the operator are kept as part of the value.
        while (!name.empty() && isSpace(name.back())) {
            name.pop_back();
        }
        if (name.empty()) {
            at_ = nameStart;
            return fail("expected an attribute name", error);
        }
        // These five names mean the entry's own fields in any case of letters; the others are
        // looked up as attributes, with the name kept as it was typed.
        const std::u16string lower = folded(name);
        node.field = lower == u"name"    ? SearchFilter::Field::Name
                     : lower == u"class" ? SearchFilter::Field::Class
                     : lower == u"tag"   ? SearchFilter::Field::Tag
                     : lower == u"key"   ? SearchFilter::Field::Key
                     : lower == u"dn"    ? SearchFilter::Field::Dn
                                         : SearchFilter::Field::Attribute;
        node.attribute = std::move(name);
        const std::u16string_view rest = query_.substr(at_);
        const std::size_t operatorAt = at_;
        if (rest.substr(0, 1) == u"=") {
            node.kind = SearchFilter::Kind::Equal;
            at_ += 1;
        } else if (rest.substr(0, 2) == u">=") {
            node.kind = SearchFilter::Kind::GreaterOrEqual;
            at_ += 2;
        } else if (rest.substr(0, 2) == u"<=") {
            node.kind = SearchFilter::Kind::LessOrEqual;
            at_ += 2;
        } else if (rest.size() >= 5 && folded(rest.substr(0, 5)) == u":hex=") {
            node.kind = SearchFilter::Kind::Bytes;
            at_ += 5;
        } else {
            return fail("expected '=', '>=', '<=' or ':hex='", error);
        }
        const std::size_t valueStart = at_;
        std::u16string piece;
        std::vector<std::u16string> pieces;
        // The value runs to the first unescaped ')', so a '(' may stand in it. An unescaped '*'
        // ends a piece and is left out of node.text.
        while (at_ < query_.size() && query_[at_] != u')') {
            char16_t got = 0;
            bool wild = false;
            if (!unit(error, got, wild)) {
                return false;
            }
            if (wild) {
                pieces.push_back(std::move(piece));
                piece.clear();
            } else {
                node.text.push_back(got);
                piece.push_back(got);
            }
        }
        // Added even when empty, so there is at least one piece.
        pieces.push_back(std::move(piece));
        // "(a=*)" leaves exactly two empty pieces and asks just for presence. "(a=**)" leaves
        // three and stays a pattern, which needs a value to fit.
        const bool present = pieces.size() == 2 && pieces[0].empty() && pieces[1].empty();
        if (node.kind == SearchFilter::Kind::Bytes) {
            if (node.field != SearchFilter::Field::Attribute) {
                at_ = operatorAt;
                return fail("':hex=' needs an attribute of the entry", error);
            }
            // The digits are read from the raw query and not from node.text, so an escape or a '*'
            // is refused here.
            if (!readHex(valueStart, node.bytes, error)) {
                return false;
            }
        } else if (present && node.kind == SearchFilter::Kind::Equal) {
            node.kind = SearchFilter::Kind::Present;
        } else if (pieces.size() > 1 && node.kind != SearchFilter::Kind::Equal) {
            at_ = valueStart;
            return fail("'*' goes with '=' only", error);
        } else {
            // With a '*' the value is a pattern and not a number: "(size=1*)" can fit text or hex
            // digits, but no numeric value.
            node.isNumber =
                pieces.size() == 1 && readNumber(node.text, node.negative, node.magnitude);
            const bool numeric =
                node.field == SearchFilter::Field::Tag || node.field == SearchFilter::Field::Key;
            // Tags and keys are compared as numbers only, so other text is an error instead of a
            // filter that fits nothing. "(tag=*)" was taken as presence above and does not get
            // here.
            if (numeric && !node.isNumber) {
                at_ = valueStart;
                return fail("expected a number", error);
            }
            for (std::u16string& each : pieces) {
                node.pieces.push_back(folded(each));
            }
        }
        // One attribute comparison anywhere sets this for the whole filter.
        if (node.field == SearchFilter::Field::Attribute) {
            filter_.readsAttributes_ = true;
        }
        made = add(std::move(node));
        return true;
    }

    // Joins the digits in pairs, high half first: 01ff gives the bytes 1 and 255. at_ is moved
    // only when something is wrong, to place the error.
    bool readHex(std::size_t valueStart, std::vector<std::uint8_t>& bytes, std::string& error) {
        const std::u16string_view digits = query_.substr(valueStart, at_ - valueStart);
        const std::size_t end = at_;
        int high = -1;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const int digit = hexDigit(digits[i]);
            if (digit < 0) {
                at_ = valueStart + i;
                return fail("expected a hex digit", error);
            }
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0 || bytes.empty()) {
            // An odd count points at the last digit, which has no partner; an empty value points
            // at where it should start.
            at_ = high >= 0 ? end - 1 : valueStart;
            return fail("expected pairs of hex digits", error);
        }
        return true;
    }

    std::u16string_view query_;
    SearchFilter& filter_;
    std::size_t at_ = 0;
};

SearchFilter SearchFilter::Parse(std::u16string_view query, std::string& error) {
    SearchFilter filter;
    // Cleared first, so that a text in `error` after the call comes from this parse.
    error.clear();
    FilterParser parser(query, filter);
    if (!parser.parse(error)) {
        // The parser adds nodes as it reads, so a failure midway leaves some behind; they must not
        // be matched.
        filter.nodes_.clear();
        filter.readsAttributes_ = false;
    }
    return filter;
}

// On success `match` may still be empty, since the entry's own fields, such as its name, add
// nothing to it.
bool SearchFilter::Matches(const SearchSubject& subject, std::u16string& match) const {
    match.clear();
    return valid() && matches(0, subject, match);
}

bool SearchFilter::matches(std::size_t index, const SearchSubject& subject,
                           std::u16string& match) const {
    const Node& node = nodes_[index];
    switch (node.kind) {
    case Kind::And: {
        const std::size_t before = match.size(); // what matched before this part stays
        for (const std::size_t child : node.children) {
            if (!matches(child, subject, match)) {
                // Drops the text of a part that held before a later one failed. In
                // (|(&(a=1)(b=2))(c=3)) an entry with a=1 and c=3 would otherwise report a=1,
                // because matchesAttribute writes only into an empty `match`.
                match.resize(before);
                return false;
            }
        }
        return true;
    }
    // Stops at the first part that holds, so the order in the query decides which match is
    // reported.
    case Kind::Or:
        for (const std::size_t child : node.children) {
            if (matches(child, subject, match)) {
                return true;
            }
        }
        return false;
    case Kind::Not: {
        // What matched inside a negation is no reason for the entry to fit, so it goes into a
        // string that is thrown away. The parser gives a Not exactly one child, so front() is
        // there.
        std::u16string inner;
        return !matches(node.children.front(), subject, inner);
    }
    default:
        break;
    }
    switch (node.field) {
    case Field::Name:
        return node.kind == Kind::Present || matchesText(node, subject.name);
    case Field::Class:
        return node.kind == Kind::Present || matchesText(node, subject.entry.className.view());
    case Field::Dn:
        return node.kind == Kind::Present || matchesText(node, subject.dn);
    case Field::Tag:
        // Tags and keys count as unsigned, so a negative query number lies below them all:
        // (tag>=-1) fits every entry.
        return node.kind == Kind::Present || matchesNumber(node, false, subject.entry.entryTag);
    case Field::Key:
        return node.kind == Kind::Present || matchesNumber(node, false, subject.entry.entryKey);
    case Field::Attribute:
        return matchesAttribute(node, subject, match);
    }
    return false;
}

bool SearchFilter::matchesAttribute(const Node& node, const SearchSubject& subject,
                                    std::u16string& match) const {
    KTO_DIR_Entry& entry = subject.entry;
    const KTO_DIR_Attribute* attribute = entry.GetAttribute(node.attribute.c_str());
    // A missing attribute fails the comparison, so its negation holds: (!(size=5)) also fits
    // entries without a size.
    if (attribute == nullptr) {
        return false;
    }
    const std::uint16_t type = attribute->type;
    // The attribute's type, not the query, decides whether its values are compared as text, hex
    // digits or numbers; only presence and ':hex=' do without it.
    const kto::ValueForm form = kto::intendedForm(type);
    const void* value = nullptr;
    std::uint32_t length = 0;
    std::uint32_t extra = 0;
    char16_t text[kLabelCapacity];
    // One fitting value is enough. A status other than 0 ends the loop, whether the values ran out
    // or a read failed.
    for (KTO_STATUS rc = entry.GetFirstValue(node.attribute.c_str(), value, length, extra); rc == 0;
         rc = entry.GetNextValue(node.attribute.c_str(), value, length, extra)) {
        bool found = node.kind == Kind::Present;
        if (found) {
            // Every value is there; the first says what.
        } else if (node.kind == Kind::Bytes) {
            const auto* bytes = static_cast<const std::uint8_t*>(value);
            // The length is compared first, so std::equal does not read past the value.
            found = length == node.bytes.size() &&
                    std::equal(node.bytes.begin(), node.bytes.end(), bytes);
        } else if (form == kto::ValueForm::Text) {
            const std::size_t units = kto::readValueString(value, length, text, kLabelCapacity - 1);
            found = matchesText(node, {text, units});
        } else if (form == kto::ValueForm::Hex) {
            // The value is spelled out as lower-case hex digits and matched like text: the bytes
            // 0A FF read "0aff", which both 0a* and 0A* fit. Ordered comparisons find nothing
            // here.
            if (node.kind == Kind::Equal) {
                static constexpr char16_t kDigits[] = u"0123456789abcdef";
                std::u16string digits;
                // Widened before doubling, since twice a 32-bit length could wrap.
                digits.reserve(2 * std::size_t{length});
                const auto* bytes = static_cast<const std::uint8_t*>(value);
                for (std::uint32_t i = 0; i < length; ++i) {
                    digits.push_back(kDigits[bytes[i] >> 4]);
                    digits.push_back(kDigits[bytes[i] & 15]);
                }
                found = MatchesWildcard(digits, node.pieces);
            }
        } else {
            const std::size_t width = kto::widthOf(form);
            // A value shorter than its type's width is not read as a number and does not fit.
            if (length >= width) {
                const std::uint64_t raw = kto::readLittleEndian(value, length, width);
                bool negative = false;
                std::uint64_t magnitude = raw;
                if (form == kto::ValueForm::I8 || form == kto::ValueForm::I16) {
                    // The sign bit has to be undone by hand, as the raw bytes were read unsigned:
                    // an I8 byte 0xFB is 251, which gives 256 - 251 = 5 and so -5. The other
                    // numeric forms count as unsigned.
                    const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
                    if ((raw & sign) != 0) {
                        negative = true;
                        magnitude = (std::uint64_t{1} << (8 * width)) - raw;
                    }
                }
                found = matchesNumber(node, negative, magnitude);
            }
        }
        if (found) {
            // The first attribute that fits is the one reported, with the stored value's text and
            // not the query's. The buffer may be reused here because the comparison is over.
            if (match.empty()) {
                FormatValueText(type, value, length, text);
                match.assign(node.attribute).append(u"=").append(text);
            }
            return true;
        }
    }
    // Presence gets here only when the loop yielded no value, because the first value would have
    // returned already.
    if (node.kind == Kind::Present) {
        if (match.empty()) {
            match = node.attribute; // there, with no values
        }
        return true;
    }
    return false;
}

} // namespace tarnel
