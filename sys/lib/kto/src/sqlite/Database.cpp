/*
 * Opens a SQLite connection, runs SQL on it and moves values between statements and C++ strings.
 * Database::open must succeed before a Statement is prepared, and each Statement takes the
 * connection's step clock at that moment, so a time limit set up later does not reach it through
 * that copy. Failures come back as SQLite result codes, with the text available from lastError.
 * Column readers return views into SQLite's memory, except textInto, which copies.
 */
#include "Database.h"

#include "Utf8Path.h"

#include <algorithm>
#include <cstring>

namespace kto::sqlite {

int Database::open(const std::string& path, int flags, const char* vfs) {
    // The connection goes before the clock because its progress handler holds a raw pointer to
    // that clock.
    db_.reset();
    clock_.reset();
    openError_.clear();
    if (path.empty()) {
        openError_ = "no file name";
        return SQLITE_CANTOPEN;
    }
    // A name with a root ("/", "C:", "\\server") stays as it is.
    const std::string plainName = platform::pathFromUtf8(path).has_root_path() ? path : "./" + path;
    sqlite3* raw = nullptr;
    // With the prefix, a relative name such as ":memory:" becomes "./:memory:", an ordinary file
    // rather than an in-memory database.
    const int rc = sqlite3_open_v2(plainName.c_str(), &raw,
                                   (flags & ~SQLITE_OPEN_URI) | SQLITE_OPEN_EXRESCODE, vfs);
    db_.reset(raw); // a failed open still hands back a handle to close
    if (rc != SQLITE_OK) {
        // The message is copied now because its memory belongs to the handle, which is closed
        // below; lastError then answers from this copy.
        openError_ = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        if (const int error = raw ? sqlite3_system_errno(raw) : 0; error != 0) {
            openError_ += std::string(": ") + std::strerror(error);
        }
        db_.reset();
    }
    return rc;
}

// The handler is registered once per open; later calls only change the limit of the clock it
// already points to.
void Database::limitStepTime(std::chrono::milliseconds limit) {
    if (clock_) {
        clock_->setLimit(limit);
        return;
    }
    clock_ = std::make_unique<StepClock>(limit);
    constexpr int kInstructionsBetweenLooks = 1000;
    // A nonzero return makes SQLite stop the running statement with SQLITE_INTERRUPT.
    sqlite3_progress_handler(
        db_.get(), kInstructionsBetweenLooks,
        [](void* clock) { return static_cast<StepClock*>(clock)->expired() ? 1 : 0; },
        clock_.get());
}

int Database::exec(const char* sql) {
    if (clock_) {
        clock_->start();
    }
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
}

int Database::readFileStart(void* out, int size) const {
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_FILE_POINTER,
                                        static_cast<void*>(&file));
    if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr) {
        return rc != SQLITE_OK ? rc : SQLITE_MISUSE;
    }
    // Reads from offset 0 through SQLite's own file handle. A file shorter than `size` gives
    // SQLITE_IOERR_SHORT_READ, not SQLITE_OK.
    return file->pMethods->xRead(file, out, size, 0);
}

std::string Database::lastError() const {
    if (!db_) {
        return openError_.empty() ? "no database" : openError_;
    }
    return sqlite3_errmsg(db_.get());
}

int Statement::prepare(const Database& db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    // The null tail argument means that text after the first statement is ignored without notice.
    const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    stmt_.reset(raw);
    clock_ = db.stepClock();
    return rc;
}

void Statement::reset() noexcept {
    // Resetting keeps the bindings, so they are cleared separately; a parameter not bound again is
    // then NULL.
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

int Statement::bind(int index, std::int64_t value) noexcept {
    return sqlite3_bind_int64(stmt_.get(), index, value);
}

int Statement::bindText(int index, std::string_view text) noexcept {
    return sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

int Statement::bindText16(int index, std::u16string_view text) noexcept {
    // The length is in bytes: three code units are passed as 6.
    return sqlite3_bind_text64(stmt_.get(), index, reinterpret_cast<const char*>(text.data()),
                               text.size() * sizeof(char16_t), SQLITE_TRANSIENT, SQLITE_UTF16);
}

int Statement::bindBlob(int index, const void* data, std::size_t size) noexcept {
    // A zero-length blob must still bind as a blob, not as NULL.
    static const std::uint8_t empty = 0;
    return sqlite3_bind_blob64(stmt_.get(), index, size ? data : &empty, size, SQLITE_TRANSIENT);
}

void Statement::textInto(int column, std::u16string& out) const {
    const std::string_view utf8 = text(column);
    // Pure ASCII widens byte by byte; "é" is C3 A9 in UTF-8, so it takes the UTF-16 conversion
    // instead.
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(utf8.begin(), utf8.end());
    } else {
        out.assign(text16(column));
    }
}

std::u16string_view Statement::text16(int column) const noexcept {
    const void* p = sqlite3_column_text16(stmt_.get(), column);
    // Asked after the text call, which may convert the value, so the size matches the converted
    // form.
    const int bytes = sqlite3_column_bytes16(stmt_.get(), column);
    if (p == nullptr) {
        return {};
    }
    return {static_cast<const char16_t*>(p), static_cast<std::size_t>(bytes) / sizeof(char16_t)};
}

std::string_view Statement::text(int column) const noexcept {
    const unsigned char* p = sqlite3_column_text(stmt_.get(), column);
    const int bytes = sqlite3_column_bytes(stmt_.get(), column);
    if (p == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(bytes)};
}

// An empty blob or NULL gives a null pointer with size 0. The pointer lasts only until the
// statement is stepped or reset, or the column is converted.
std::pair<const std::uint8_t*, std::size_t> Statement::blob(int column) const noexcept {
    const void* p = sqlite3_column_blob(stmt_.get(), column);
    const int bytes = sqlite3_column_bytes(stmt_.get(), column);
    return {static_cast<const std::uint8_t*>(p), static_cast<std::size_t>(bytes)};
}

} // namespace kto::sqlite
