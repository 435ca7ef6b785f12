// Where a store lives, read once from its text: the data sources, the window and the store tool
// all take a location through this one type and show it through its one display.
#pragma once

#include "KtoSystem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kto {

class StoreLocation {
public:
    enum class Kind : std::uint8_t { None, Sqlite, Postgres, Unknown };

    StoreLocation() = default;

    // Reads "scheme:target". The scheme is matched without regard to case, with spaces before
    // and after its colon: "sqlite" (the target a store file's path; a relative one is taken
    // from `folder`, the current folder when empty, and made absolute here) or "postgresql" /
    // "postgres" (a libpq connection string). A "postgresql://" or "postgres://" URI is a
    // PostgreSQL location whole. A text that holds a password ("password=" in any case, or the
    // "user:secret@" of a URI) is refused whatever its scheme, and its target is kept nowhere.
    static StoreLocation parse(std::string_view text, const std::string& folder = {});
    // A store named to a tool: a location of a known scheme, or a URI, as parse() reads it;
    // anything else is a file's path, kept as it was named (the tool opens it from where it
    // runs). Refused the same way.
    static StoreLocation ofToolArgument(std::string_view text);

    // KTO_OK; KTO_E_BAD_ARGUMENT without a scheme or a target; KTO_E_CREDENTIALS_IN_LOCATION for
    // a text holding a password; KTO_E_UNSUPPORTED for a scheme this library does not know.
    KTO_STATUS status() const noexcept { return status_; }
    Kind kind() const noexcept { return kind_; }
    bool isSqlite() const noexcept { return status_ == KTO_OK && kind_ == Kind::Sqlite; }
    bool isPostgres() const noexcept { return status_ == KTO_OK && kind_ == Kind::Postgres; }
    // The store file's path (absolute, but for a tool's plain file name), or the connection
    // string; empty unless status() is KTO_OK.
    const std::string& target() const noexcept { return target_; }

    // What any message may say of the location: "sqlite:" and the file's path (a tool's file
    // as it was named), a PostgreSQL store only by the keywords that name its server and store
    // ("postgresql:host=db port=5432 dbname=directory search_path=lhc"), and anything else in
    // words of its own ("ldap:(unknown location scheme)"). Never a password, never a control
    // character or a byte that is not UTF-8 (those as \xNN).
    const std::string& shown() const noexcept { return shown_; }

private:
    Kind kind_ = Kind::None;
    KTO_STATUS status_ = KTO_E_BAD_ARGUMENT;
    std::string target_;
    std::string shown_ = "(not a location)";
};

} // namespace kto
