#include "SqliteOpen.h"

#include "FailureDetail.h"
#include "sqlite/StoreSchema.h"

#include "FileAccess.h"
#include "FileIdentity.h"
#include "Utf8Path.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace kto {
namespace {

constexpr int kBusyWaitMs = 250;
constexpr std::size_t kHeaderSize = 100;

std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Checks the file itself before SQLite opens it: present, readable, non-empty, with no
// write-ahead log or journal beside it (SQLite would read either). Nothing here opens the file:
// closing any other descriptor of a file ends every lock this process holds on it, the read
// locks of the store's connections among them.
struct CheckedFile {
    std::uint64_t size = 0;
    std::optional<platform::FileIdentity> identity;
};

KTO_STATUS checkFile(const std::string& path, CheckedFile& checked) {
    const std::filesystem::path file = platform::pathFromUtf8(path);
    const platform::FileFacts facts = platform::factsOf(file);
    switch (facts.kind) {
    case platform::FileKind::Missing:
        return KTO_E_FILE_MISSING;
    case platform::FileKind::Denied:
        return KTO_E_PERMISSION;
    case platform::FileKind::Other:
        return KTO_E_NOT_FILE;
    case platform::FileKind::Regular:
        break;
    }
    if (facts.size == 0) {
        return KTO_E_NOT_STORE;
    }
    if (platform::somethingAt(platform::pathFromUtf8(path + "-wal"))) {
        return KTO_E_NOT_STORE;
    }
    // A journal means a writer is at work in place, or died there: the store waits for it.
    if (platform::somethingAt(platform::pathFromUtf8(path + "-journal"))) {
        return KTO_E_LOCKED;
    }
    if (bool denied = false; !platform::readable(file, denied)) {
        return denied ? KTO_E_PERMISSION : KTO_E_NOT_SQLITE;
    }
    checked.size = facts.size;
    checked.identity = platform::identityOf(file);
    return KTO_OK;
}

// Checks the header of the file SQLite opened, before SQLite reads anything of it: an SQLite
// database in rollback-journal mode, not cut short.
KTO_STATUS checkHeader(const sqlite::Database& db, const CheckedFile& file) {
    std::array<unsigned char, kHeaderSize> header{};
    if (db.readFileStart(header.data(), static_cast<int>(header.size())) != SQLITE_OK) {
        return KTO_E_NOT_SQLITE;
    }
    static constexpr char kMagic[] = "SQLite format 3";
    if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
        return KTO_E_NOT_SQLITE;
    }
    const bool rollbackMode = header[18] == 1 && header[19] == 1;
    if (!rollbackMode) {
        return KTO_E_NOT_STORE;
    }
    std::uint32_t pageSize = bigEndian(&header[16], 2);
    if (pageSize == 1) {
        pageSize = 65536;
    }
    const std::uint32_t pageCount = bigEndian(&header[28], 4);
    const bool pageCountValid = bigEndian(&header[24], 4) == bigEndian(&header[92], 4);
    if (pageCountValid && static_cast<std::uint64_t>(pageSize) * pageCount > file.size) {
        return KTO_E_CORRUPT;
    }
    return KTO_OK;
}

// The status of what SQLite refused, its own words kept for the trace.
KTO_STATUS sqliteFailure(const sqlite::Database& db, int rc) {
    noteFailureDetail(db.lastError());
    return statusFromSqlite(rc);
}

// One object of a schema as sqlite_schema lists it.
using SchemaObject = std::tuple<std::string, std::string, std::string, std::string>;

KTO_STATUS readSchema(const sqlite::Database& db, std::set<SchemaObject>& out) {
    sqlite::Statement objects;
    int rc = objects.prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema");
    if (rc != SQLITE_OK) {
        return sqliteFailure(db, rc);
    }
    while ((rc = objects.step()) == SQLITE_ROW) {
        // NULL sql (an automatic index) reads as a text no CREATE can have.
        const std::string sql =
            objects.isNull(3) ? std::string(1, '\0') : std::string(objects.text(3));
        out.emplace(objects.text(0), objects.text(1), objects.text(2), sql);
    }
    return rc == SQLITE_DONE ? KTO_OK : sqliteFailure(db, rc);
}

// The schema the writer makes, read back from an empty database made with the writer's text.
const std::set<SchemaObject>* writerSchema() {
    static const std::set<SchemaObject>* const objects = []() -> std::set<SchemaObject>* {
        sqlite::Database db;
        if (db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY) != SQLITE_OK ||
            db.exec(schema::kCreate) != SQLITE_OK) {
            return nullptr;
        }
        auto read = std::make_unique<std::set<SchemaObject>>();
        return readSchema(db, *read) == KTO_OK ? read.release() : nullptr;
    }();
    return objects;
}

// Only the exact schema the writer makes is a store: any other table, index, view, trigger,
// virtual table or column definition (a generated column runs SQL on every read) is refused.
KTO_STATUS checkSchema(const sqlite::Database& db, bool* allowBadIds) {
    const std::set<SchemaObject>* expected = writerSchema();
    if (expected == nullptr) {
        return KTO_E_INTERNAL;
    }
    std::set<SchemaObject> found;
    if (const KTO_STATUS status = readSchema(db, found); status != KTO_OK) {
        // A schema SQLite cannot take in (an unknown module or function, say) is no store's.
        return status == KTO_E_SQLITE_ERROR ? KTO_E_NOT_STORE : status;
    }
    if (found != *expected) {
        return KTO_E_NOT_STORE;
    }
    sqlite::Statement version;
    int rc = version.prepare(db, "SELECT value FROM meta WHERE key = 'schema_version'");
    if (rc != SQLITE_OK) {
        return rc == SQLITE_ERROR ? KTO_E_NOT_STORE : sqliteFailure(db, rc);
    }
    rc = version.step();
    if (rc == SQLITE_DONE) {
        return KTO_E_SCHEMA_VERSION;
    }
    if (rc != SQLITE_ROW) {
        return sqliteFailure(db, rc);
    }
    if (version.text(0) != std::to_string(schema::kVersion)) {
        return KTO_E_SCHEMA_VERSION;
    }
    // Id 0 is the root and a negative one no entry: an entry with either would be its own
    // ancestor or the root's sibling, and walks over it would never end.
    sqlite::Statement badIds;
    rc = badIds.prepare(db, "SELECT 1 FROM entries WHERE id < 1 LIMIT 1");
    if (rc != SQLITE_OK) {
        return sqliteFailure(db, rc);
    }
    rc = badIds.step();
    if (rc == SQLITE_ROW) {
        if (allowBadIds == nullptr) {
            return KTO_E_NOT_STORE;
        }
        *allowBadIds = true;
        return KTO_OK;
    }
    return rc == SQLITE_DONE ? KTO_OK : sqliteFailure(db, rc);
}

// The main database file the reader VFS is opening on this thread, and whether the open found
// something other than a regular file there.
thread_local const char* openingMainFile = nullptr;
thread_local bool refusedNotAFile = false;

using OpenCall = platform::OpenCall;
OpenCall systemOpen = nullptr; // the call SQLite's own VFS opened files with

// What SQLite's VFS calls in place of open(): the reader's main file is opened without waiting
// (a FIFO put at the store's path blocks no one) and kept only when it is a regular file. Every
// other open, of any connection or thread, passes through unchanged. Only a descriptor of no
// regular file is closed here, so no lock this process holds on a store is dropped.
int openWithoutWaiting(const char* path, int flags, int mode) {
    if (openingMainFile == nullptr || std::strcmp(path, openingMainFile) != 0) {
        return systemOpen(path, flags, mode);
    }
    return platform::openRegularWithoutWaiting(systemOpen, path, flags, mode, refusedNotAFile);
}

// A VFS that opens the main database file and nothing else, and deletes nothing: whatever a
// file makes SQLite want (a journal to roll back, a write-ahead log, its shared-memory index, a
// temporary file), a reader creates, changes and reads no file but the store itself.
int openMainFileOnly(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                     int* outFlags) {
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || (flags & SQLITE_OPEN_READONLY) == 0 ||
        (flags & (SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE)) != 0) {
        return SQLITE_CANTOPEN;
    }
    auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    openingMainFile = name;
    const int rc = base->xOpen(base, name, file, flags, outFlags);
    openingMainFile = nullptr;
    return rc;
}

int deleteNothing(sqlite3_vfs*, const char*, int) {
    return SQLITE_IOERR_DELETE;
}

// Puts openWithoutWaiting in the place of the open() of SQLite's own VFS. False when that VFS
// lets no call be replaced: then a FIFO is still found by the check of the path before.
bool replaceOpenCall(sqlite3_vfs* base) {
    if (base->iVersion < 3 || base->xGetSystemCall == nullptr || base->xSetSystemCall == nullptr) {
        return false;
    }
    systemOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
    return systemOpen != nullptr &&
           base->xSetSystemCall(base, "open",
                                reinterpret_cast<sqlite3_syscall_ptr>(openWithoutWaiting)) ==
               SQLITE_OK;
}

constexpr const char* kReaderVfs = "kto-read-only";
// SQLite's heap, for every connection of the process: a hostile file meets this limit, a store
// of any size never needs it (its pages are cached in a few megabytes).
constexpr sqlite3_int64 kHeapLimit = sqlite3_int64{1} << 30;
constexpr std::chrono::seconds kStepLimit{20};

const char* readerVfs() {
    static const bool registered = [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (base == nullptr) {
            return false;
        }
        static sqlite3_vfs vfs = *base;
        vfs.zName = kReaderVfs;
        vfs.pAppData = base;
        vfs.pNext = nullptr;
        vfs.xOpen = openMainFileOnly;
        vfs.xDelete = deleteNothing;
        replaceOpenCall(base);
        sqlite3_hard_heap_limit64(kHeapLimit);
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? kReaderVfs : nullptr;
}

} // namespace

KTO_STATUS statusFromSqlite(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return KTO_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    // A hot journal, left by a writer that died, which a read-only reader may not roll back:
    // the store waits for a writer to recover it.
    case SQLITE_READONLY:
        return KTO_E_LOCKED;
    case SQLITE_NOTADB:
        return KTO_E_NOT_SQLITE;
    case SQLITE_CORRUPT:
    case SQLITE_IOERR:
    case SQLITE_FORMAT:
        return KTO_E_CORRUPT;
    case SQLITE_CANTOPEN:
        return KTO_E_FILE_MISSING;
    case SQLITE_PERM:
        return KTO_E_PERMISSION;
    case SQLITE_INTERRUPT: // the step's deadline passed
    case SQLITE_NOMEM:     // the heap limit was met
    case SQLITE_TOOBIG:
        return KTO_E_LIMIT;
    case SQLITE_ERROR: // no more particular code: what SQLite said goes to the trace
        return KTO_E_SQLITE_ERROR;
    default:
        return KTO_E_INTERNAL;
    }
}

KTO_STATUS openStoreDatabase(const std::string& path, sqlite::Database& db, bool* badIds,
                             bool waitWhenBusy, FileIdentity* identity) {
    CheckedFile before;
    if (const KTO_STATUS status = checkFile(path, before); status != KTO_OK) {
        return status;
    }
    const char* vfs = readerVfs();
    if (vfs == nullptr) {
        return KTO_E_INTERNAL;
    }
    refusedNotAFile = false;
    if (const int rc = db.open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, vfs);
        rc != SQLITE_OK) {
        noteFailureDetail(db.lastError());
        // Something else took the file's place after the check.
        return refusedNotAFile ? KTO_E_NOT_FILE : statusFromSqlite(rc);
    }
    if (const KTO_STATUS status = checkHeader(db, before); status != KTO_OK) {
        db.close();
        return status;
    }
    if (identity != nullptr) {
        // The file the connection has, unless the name was given to another meanwhile.
        const std::optional<platform::FileIdentity> after =
            platform::identityOf(platform::pathFromUtf8(path));
        const bool same = before.identity && after && *after == *before.identity;
        *identity = same ? FileIdentity{before.identity->volume, before.identity->file, true}
                         : FileIdentity{};
    }
    db.limitStepTime(kStepLimit);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_busy_timeout(db.get(), waitWhenBusy ? kBusyWaitMs : 0);
    db.exec("PRAGMA temp_store = MEMORY"); // sorts stay in memory, never in a file
    if (const KTO_STATUS status = checkSchema(db, badIds); status != KTO_OK) {
        db.close();
        return status;
    }
    return KTO_OK;
}

} // namespace kto
