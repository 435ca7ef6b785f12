/*
 * Writes JSON text straight into a buffer that goes to the stream whenever it has grown large
 * enough. Values, keys and opening brackets first pass through startItem(), which lays down the
 * comma, newline and indent due at that point. Two pieces of state drive this: a stack with one
 * "still empty" flag per open object or array, and a flag saying a key was just written. Calls
 * must nest properly, with a key before each value inside an object, as the nesting is not checked
 * here.
 */
#include "JsonOut.h"

#include "KtoText.h"

#include <charconv>

namespace tarnel {
namespace {

// The size is tested after a value or closing bracket is complete, so one long string can take the
// buffer well past this mark.
constexpr std::size_t kSendAt = 1 << 16;
constexpr std::size_t kIndentStep = 2;

} // namespace

JsonOut::JsonOut(std::ostream& out) : out_(out) {
    buffer_.reserve(kSendAt + 4096);
}

JsonOut::~JsonOut() {
    flush();
}

// Hands the bytes to out_ but does not flush the stream itself.
void JsonOut::flush() {
    if (!buffer_.empty()) {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
}

void JsonOut::sendIfFull() {
    if (buffer_.size() >= kSendAt) {
        flush();
    }
}

// A separator, a newline and the indent of a level, in one piece.
void JsonOut::newLine(bool separated, std::size_t depth) {
    // Comma, newline and 256 spaces stand ready, so an indent up to depth 128 is a single copy. At
    // depth 2 a separated item takes 6 characters from the start; an unseparated one skips the
    // comma and takes 5.
    static const std::string kBreak = ",\n" + std::string(256, ' ');
    const std::size_t indent = kIndentStep * depth;
    if (indent + 2 <= kBreak.size()) {
        buffer_.append(kBreak.data() + (separated ? 0 : 1), indent + (separated ? 2 : 1));
        return;
    }
    buffer_.append(separated ? ",\n" : "\n");
    buffer_.append(indent, ' ');
}

void JsonOut::startItem() {
    // The key already wrote the separator and indent for this member, so its value follows on the
    // same line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (empty_.empty()) {
        return; // the document's one value
    }
    // The level's flag is still set for its first item, which therefore gets a newline without a
    // comma.
    newLine(!empty_.back(), empty_.size());
    empty_.back() = false;
}

void JsonOut::open(char bracket) {
    startItem();
    buffer_.push_back(bracket);
    empty_.push_back(true);
}

void JsonOut::close(char bracket) {
    // Read before the pop, since an empty level closes on the same line as "{}" or "[]". Otherwise
    // the bracket goes on a new line at the indent of the level outside, which is the stack's size
    // after the pop.
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) {
        newLine(false, empty_.size());
    }
    buffer_.push_back(bracket);
    sendIfFull();
}

void JsonOut::beginObject() {
    open('{');
}

void JsonOut::endObject() {
    close('}');
}

void JsonOut::beginArray() {
    open('[');
}

void JsonOut::endArray() {
    close(']');
}

JsonOut& JsonOut::key(std::string_view name) {
    startItem();
    buffer_.push_back('"');
    buffer_.append(name); // a name of the program's own, with nothing to escape
    buffer_.append("\": ");
    // Set after startItem(), which would otherwise take the key itself for a value and skip its
    // separator.
    afterKey_ = true;
    return *this;
}

void JsonOut::escaped(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t plain = 0; // the start of the run not yet copied
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Bytes of 0x80 and above belong to multi-byte UTF-8 and pass through unchanged. Runs of
        // plain bytes are copied whole: for a"b the run "a" goes first, then \" and, after the
        // loop, "b".
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        buffer_.append(utf8.substr(plain, i - plain));
        plain = i + 1;
        buffer_.push_back('\\');
        switch (byte) {
        case '"':
        case '\\':
            buffer_.push_back(static_cast<char>(byte));
            break;
        case '\b':
            buffer_.push_back('b');
            break;
        case '\t':
            buffer_.push_back('t');
            break;
        case '\n':
            buffer_.push_back('n');
            break;
        case '\f':
            buffer_.push_back('f');
            break;
        case '\r':
            buffer_.push_back('r');
            break;
        default:
            buffer_.append("u00");
            buffer_.push_back(kHex[byte >> 4]);
            buffer_.push_back(kHex[byte & 0xF]);
            break;
        }
    }
    buffer_.append(utf8.substr(plain));
}

void JsonOut::string(std::string_view utf8) {
    startItem();
    buffer_.push_back('"');
    escaped(utf8);
    buffer_.push_back('"');
    sendIfFull();
}

void JsonOut::string(std::u16string_view text) {
    startItem();
    buffer_.push_back('"');
    // Printable ASCII, most text, is its own UTF-8 and needs no escape: copied unit by unit
    // until the first that is not, and the rest converted and escaped.
    std::size_t plain = 0;
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F &&
           text[plain] != u'"' && text[plain] != u'\\') {
        ++plain;
    }
    const std::size_t at = buffer_.size();
    buffer_.resize(at + plain);
    for (std::size_t i = 0; i < plain; ++i) {
        buffer_[at + i] = static_cast<char>(text[i]);
    }
    // The conversion starts at the first unit that is not plain, so a pure ASCII text never
    // touches utf8_.
    if (plain < text.size()) {
        utf8_.clear();
        kto::appendUtf8(utf8_, text.substr(plain));
        escaped(utf8_);
    }
    buffer_.push_back('"');
    sendIfFull();
}

void JsonOut::hex(const void* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    startItem();
    buffer_.push_back('"');
    const auto* data = static_cast<const unsigned char*>(bytes);
    const std::size_t at = buffer_.size();
    // Sized once for two digits a byte, then filled in place: the bytes 0x0A 0xFF give "0aff".
    buffer_.resize(at + 2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        buffer_[at + 2 * i] = kDigits[data[i] >> 4];
        buffer_[at + 2 * i + 1] = kDigits[data[i] & 0xF];
    }
    buffer_.push_back('"');
    sendIfFull();
}

void JsonOut::number(std::uint64_t value) {
    startItem();
    // The longest values take 20 characters, sign included, so to_chars cannot run out of room; it
    // writes no terminator, hence the append up to end.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
    sendIfFull();
}

void JsonOut::number(std::int64_t value) {
    startItem();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
    sendIfFull();
}

void JsonOut::null() {
    startItem();
    buffer_.append("null");
    sendIfFull();
}

// Bypasses startItem(), as the newline is no JSON item; meant for after the outermost value is
// closed.
void JsonOut::endLine() {
    buffer_.push_back('\n');
    flush();
}

} // namespace tarnel
