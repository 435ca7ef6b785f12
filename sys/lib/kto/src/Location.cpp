#include "KtoLocation.h"

#include "Utf8Path.h"
#include "postgres/PgConnection.h"

#include <cctype>
#include <filesystem>

namespace kto {
namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";
constexpr std::string_view kUriSchemes[] = {"postgresql://", "postgres://"};

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string_view trimFront(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view trimBack(std::string_view text) {
    const std::size_t last = text.find_last_not_of(kSpace);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX sequences decoded, as libpq decodes a URI's parts.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A "password" keyword set anywhere, in any case, or the "user:secret@" of any URI.
bool holdsPasswordAsWritten(std::string_view text) {
    constexpr std::string_view kKeyword = "password";
    for (std::size_t at = 0; at + kKeyword.size() <= text.size(); ++at) {
        if (startsWithNoCase(text.substr(at), kKeyword) &&
            trimFront(text.substr(at + kKeyword.size())).substr(0, 1) == "=") {
            return true;
        }
    }
    for (std::size_t at = text.find("://"); at != std::string_view::npos;
         at = text.find("://", at + 3)) {
        std::string_view authority = text.substr(at + 3);
        authority = authority.substr(0, authority.find_first_of("/?#" + std::string(kSpace)));
        const std::size_t userEnd = authority.rfind('@');
        if (userEnd != std::string_view::npos &&
            authority.substr(0, userEnd).find(':') != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool holdsPassword(std::string_view text) {
    return holdsPasswordAsWritten(text) || holdsPasswordAsWritten(percentDecoded(text));
}

// The text with what a message must not carry written as \xNN: control characters and bytes
// that are not part of well-formed UTF-8.
std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out.push_back(text[i++]);
            continue;
        }
        // The length of a well-formed sequence starting here, or 0.
        std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
        if (i + length > text.size()) {
            length = 0;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const bool second = k == 1;
            const unsigned char low = second && byte == 0xE0   ? 0xA0
                                      : second && byte == 0xF0 ? 0x90
                                                               : 0x80;
            const unsigned char high = second && byte == 0xED   ? 0x9F
                                       : second && byte == 0xF4 ? 0x8F
                                                                : 0xBF;
            if (next < low || next > high) {
                length = 0;
                break;
            }
        }
        if (length == 0) {
            escape(byte);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// A scheme as RFC 3986 writes one, short enough to name in a message.
bool isPlainScheme(std::string_view scheme) {
    if (scheme.empty() || scheme.size() > 32 ||
        !std::isalpha(static_cast<unsigned char>(scheme[0]))) {
        return false;
    }
    for (const char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// A connection string as libpq takes it: a URI's scheme in the one spelling libpq knows.
std::string connectionString(std::string_view target) {
    for (const std::string_view uri : kUriSchemes) {
        if (startsWithNoCase(target, uri)) {
            return std::string(kUriSchemes[0]) + std::string(target.substr(uri.size()));
        }
    }
    return std::string(target);
}

} // namespace

StoreLocation StoreLocation::parse(std::string_view text, const std::string& folder) {
    StoreLocation location;
    text = trimFront(text);
    std::string scheme;
    std::string_view target;
    if (startsWithNoCase(text, kUriSchemes[0]) || startsWithNoCase(text, kUriSchemes[1])) {
        scheme = "postgresql";
        target = text;
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        for (const char c : trimBack(text.substr(0, colon))) {
            scheme.push_back(lower(c));
        }
        target = trimFront(text.substr(colon + 1));
    }
    if (scheme == "postgres") {
        scheme = "postgresql";
    }
    location.kind_ = scheme.empty()           ? Kind::None
                     : scheme == "sqlite"     ? Kind::Sqlite
                     : scheme == "postgresql" ? Kind::Postgres
                                              : Kind::Unknown;
    const std::string conninfo =
        location.kind_ == Kind::Postgres ? connectionString(target) : std::string();

    if (holdsPassword(text)) {
        location.status_ = KTO_E_CREDENTIALS_IN_LOCATION;
        // What libpq reads of a PostgreSQL location names the server and store without the
        // password; of anything else nothing can be shown.
        location.shown_ = location.kind_ == Kind::Postgres
                              ? "postgresql:" + printable(pg::describeLocation(conninfo))
                          : location.kind_ == Kind::Sqlite
                              ? "sqlite:(a path that holds a password, not shown)"
                              : "(a location that holds a password, not shown)";
        return location;
    }
    if (location.kind_ == Kind::None || target.empty()) {
        return location;
    }
    switch (location.kind_) {
    case Kind::Sqlite: {
        std::error_code ignored;
        std::filesystem::path path = platform::pathFromUtf8(target);
        if (path.is_relative()) {
            path = folder.empty()
                       ? std::filesystem::absolute(path, ignored)
                       : std::filesystem::absolute(platform::pathFromUtf8(folder), ignored) / path;
        }
        location.target_ = platform::utf8FromPath(path.lexically_normal());
        location.shown_ = "sqlite:" + printable(location.target_);
        break;
    }
    case Kind::Postgres:
        location.target_ = conninfo;
        location.shown_ = "postgresql:" + printable(pg::describeLocation(conninfo));
        break;
    default:
        location.status_ = KTO_E_UNSUPPORTED;
        location.shown_ = isPlainScheme(scheme) ? scheme + ":(unknown location scheme)"
                                                : "(unknown location scheme)";
        return location;
    }
    location.status_ = KTO_OK;
    return location;
}

StoreLocation StoreLocation::ofToolArgument(std::string_view text) {
    StoreLocation location = parse(text);
    if (location.kind_ == Kind::Sqlite || location.kind_ == Kind::Postgres ||
        location.status_ == KTO_E_CREDENTIALS_IN_LOCATION || text.empty()) {
        return location;
    }
    location = StoreLocation();
    // Not a location: a file's path, as it was named; the tool opens it from where it runs.
    location.kind_ = Kind::Sqlite;
    location.status_ = KTO_OK;
    location.target_ = std::string(text);
    location.shown_ = printable(text);
    return location;
}

} // namespace kto
