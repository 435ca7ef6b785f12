// A small RAII layer over the SQLite C API, shared by the store reader, the writer and the tools.
// Nothing here throws: every call returns SQLite's result code.
#pragma once

#include "CoarseClock.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kto::sqlite {

struct DatabaseCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};

// The latest moment the statement running now may go on to; SQLite's progress handler asks it.
// It reads the system's coarse clock, a few milliseconds fine: every step starts it, and a wide
// level is hundreds of thousands of steps, each far shorter than any limit.
class StepClock {
public:
    explicit StepClock(std::chrono::milliseconds limit) : limit_(limit) {}
    void setLimit(std::chrono::milliseconds limit) noexcept { limit_ = limit; }
    void start() noexcept { deadline_ = now() + limit_; }
    bool expired() const noexcept { return now() > deadline_; }

private:
    static std::chrono::nanoseconds now() noexcept { return platform::coarseNow(); }

    std::chrono::milliseconds limit_;
    std::chrono::nanoseconds deadline_ = std::chrono::nanoseconds::max();
};

class Database {
public:
    Database() = default;
    // Opens `path` as a plain file name, never as a URI, whatever SQLite was built with: a
    // relative name is given as "./name", so none starts with "file:". An empty name, which
    // SQLite would take for a temporary database, is refused. `vfs` names a registered VFS, or
    // is null for SQLite's default.
    int open(const std::string& path, int flags, const char* vfs = nullptr);
    // Interrupts any one step (or exec) that runs longer than `limit`: statements prepared
    // after the first call obey it, and later calls change it for all of them.
    void limitStepTime(std::chrono::milliseconds limit);
    StepClock* stepClock() const noexcept { return clock_.get(); }
    sqlite3* get() const noexcept { return db_.get(); }
    std::int64_t lastInsertId() const noexcept { return sqlite3_last_insert_rowid(db_.get()); }
    explicit operator bool() const noexcept { return db_ != nullptr; }
    int exec(const char* sql);
    // SQLite's message on the last failure, a failed open's too.
    std::string lastError() const;
    // The first `size` bytes of the main database file as they are on disk now (its header):
    // SQLITE_OK, or the file's error.
    int readFileStart(void* out, int size) const;
    void close() noexcept { db_.reset(); }

private:
    std::unique_ptr<StepClock> clock_; // outlives db_, whose progress handler points at it
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    std::string openError_;
};

class Statement {
public:
    Statement() = default;
    int prepare(const Database& db, std::string_view sql);
    explicit operator bool() const noexcept { return stmt_ != nullptr; }

    int step() noexcept {
        if (clock_ != nullptr) {
            clock_->start();
        }
        return sqlite3_step(stmt_.get());
    }
    void reset() noexcept;

    int bind(int index, std::int64_t value) noexcept;
    int bindText(int index, std::string_view text) noexcept;
    int bindText16(int index, std::u16string_view text) noexcept;
    int bindBlob(int index, const void* data, std::size_t size) noexcept;

    std::int64_t int64(int column) const noexcept {
        return sqlite3_column_int64(stmt_.get(), column);
    }
    bool isNull(int column) const noexcept {
        return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
    }
    bool isInteger(int column) const noexcept {
        return sqlite3_column_type(stmt_.get(), column) == SQLITE_INTEGER;
    }
    std::u16string_view text16(int column) const noexcept;
    std::string_view text(int column) const noexcept;
    // The column's text as text16 gives it; ASCII, as names mostly are, is widened without
    // SQLite's conversion, which gives the same units.
    void textInto(int column, std::u16string& out) const;
    std::pair<const std::uint8_t*, std::size_t> blob(int column) const noexcept;

private:
    StepClock* clock_ = nullptr;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
};

} // namespace kto::sqlite
