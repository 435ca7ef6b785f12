// JSON written as it is made, in the layout of nlohmann's dump(2): a pane of a million rows or a
// node of a million children goes out piece by piece, never held whole as a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnel {

class JsonOut {
public:
    // Writes to `out` in large pieces; what is left goes at flush() or at the end.
    explicit JsonOut(std::ostream& out);
    ~JsonOut();
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next value, inside an object: plain ASCII, with nothing to escape.
    JsonOut& key(std::string_view name);

    void string(std::string_view utf8);
    void string(std::u16string_view text); // as UTF-8, ill-formed units as U+FFFD
    // Bytes as a string of two lower-case hex digits each.
    void hex(const void* bytes, std::size_t length);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void null();

    // A member of the object being written.
    template <typename Value> void member(std::string_view name, const Value& value) {
        key(name);
        write(value);
    }
    void memberNull(std::string_view name) {
        key(name);
        null();
    }

    // Adds a newline (dump() ends without one) and sends everything on.
    void endLine();
    void flush();

private:
    void write(std::string_view utf8) { string(utf8); }
    void write(const char* utf8) { string(std::string_view(utf8)); }
    void write(const std::string& utf8) { string(std::string_view(utf8)); }
    void write(std::u16string_view text) { string(text); }
    void write(const std::u16string& text) { string(std::u16string_view(text)); }
    template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
    void write(Number value) {
        if constexpr (std::is_signed_v<Number>) {
            number(static_cast<std::int64_t>(value));
        } else {
            number(static_cast<std::uint64_t>(value));
        }
    }

    // The separator, newline and indent a value or a member starts with.
    void startItem();
    void newLine(bool separated, std::size_t depth);
    void open(char bracket);
    void close(char bracket);
    void escaped(std::string_view utf8);
    void sendIfFull();

    std::ostream& out_;
    std::string buffer_;
    std::string utf8_;        // room for text converted from UTF-16
    std::vector<char> empty_; // of each open object or array: nothing in it yet
    bool afterKey_ = false;
};

} // namespace tarnel
