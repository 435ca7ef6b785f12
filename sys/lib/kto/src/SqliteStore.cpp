#include "SqliteStore.h"

#include "FailureDetail.h"
#include "KtoText.h"
#include "ResolveByNames.h"
#include "sqlite/StoreSchema.h"

#include "FileAccess.h"
#include "FileIdentity.h"
#include "Utf8Path.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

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

struct LastClass {
    bool known = false;
    std::string utf8;
    std::u16string text;
};

namespace {

// An entry row of (id, name, class, tag, key). False for a damaged row: a tag or key the entry
// cannot hold unnarrowed. Such a row is not delivered, and the store's check names it.
bool readEntryRow(const sqlite::Statement& rows, LastClass& lastClass, EntryRow& row) {
    const std::int64_t tag = rows.int64(3);
    if (!entryRowInRange(rows.isInteger(3), tag, rows.isInteger(4))) {
        return false;
    }
    row.id = rows.int64(0);
    rows.textInto(1, row.name);
    if (const std::string_view utf8 = rows.text(2); !lastClass.known || utf8 != lastClass.utf8) {
        lastClass.utf8.assign(utf8);
        rows.textInto(2, lastClass.text);
        lastClass.known = true;
    }
    row.className = lastClass.text;
    row.tag = static_cast<std::uint32_t>(tag);
    row.key = static_cast<std::uint64_t>(rows.int64(4));
    return true;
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

KTO_STATUS SqliteStore::open(const std::string& path, std::shared_ptr<StoreBackend>& out) {
    std::shared_ptr<SqliteStore> store(new SqliteStore());
    if (const KTO_STATUS status = openStoreDatabase(path, store->db_, nullptr, true, &store->file_);
        status != KTO_OK) {
        return status;
    }
    std::error_code error;
    if (const std::filesystem::path absolute = std::filesystem::absolute(path, error); !error) {
        store->path_ = absolute.string(); // else wide levels are read on this connection only
    }
    const std::pair<sqlite::Statement*, const char*> statements[] = {
        // Each query answers from an index and checks the parent in the entry's own row: a
        // damaged index could name any entry, an ancestor too, and lead a walk round forever.
        {&store->childByName_, "SELECT id FROM entries e WHERE parent = ?1 AND name = ?2"
                               " AND (SELECT t.parent FROM entries t WHERE t.id = e.id) = ?1"},
        {&store->children_,
         "SELECT id, name, class, tag, key FROM entries e WHERE parent = ?1"
         " AND (SELECT t.parent FROM entries t WHERE t.id = e.id) = ?1 ORDER BY id"},
        {&store->contents_,
         "SELECT a.seq, a.name, a.type, a.flag, v.bytes FROM attributes a"
         " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
         " WHERE a.entry = ?1 ORDER BY a.seq, v.seq"},
        {&store->firstRead_, "SELECT 1 FROM meta LIMIT 1"},
    };
    for (const auto& [statement, sql] : statements) {
        if (const int rc = statement->prepare(store->db_, sql); rc != SQLITE_OK) {
            noteFailureDetail(store->db_.lastError());
            return statusFromSqlite(rc);
        }
    }
    out = std::move(store);
    return KTO_OK;
}

namespace {

// A read transaction; whoever holds the last copy ends it.
class ReadTransaction final : public ReadHold {
public:
    ReadTransaction(std::shared_ptr<SqliteStore> store, sqlite::Database& db)
        : store_(std::move(store)), db_(db) {}
    ~ReadTransaction() override {
        // A read transaction commits unless the handle is gone; left open, it would make the
        // next BEGIN fail.
        if (db_.exec("COMMIT") != SQLITE_OK) {
            db_.exec("ROLLBACK");
        }
        store_->forgetReadAhead(); // it belonged to this snapshot
    }

private:
    std::shared_ptr<SqliteStore> store_; // keeps the database below open
    sqlite::Database& db_;
};

KTO_STATUS failure(int rc) {
    const KTO_STATUS status = statusFromSqlite(rc);
    return status == KTO_OK ? KTO_E_INTERNAL : status;
}

} // namespace

KTO_STATUS SqliteStore::holdReads(std::shared_ptr<ReadHold>& hold) {
    if (std::shared_ptr<ReadHold> held = hold_.lock()) {
        hold = std::move(held);
        return KTO_OK;
    }
    if (const int rc = db_.exec("BEGIN"); rc != SQLITE_OK) {
        return failure(rc);
    }
    // A deferred BEGIN reads nothing; one read here takes the shared lock, so the snapshot (or
    // the refusal of a store that needs recovery) starts with the hold, not inside a search.
    const int rc = firstRead_.step();
    firstRead_.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        db_.exec("ROLLBACK");
        return failure(rc);
    }
    auto transaction = std::make_shared<ReadTransaction>(shared_from_this(), db_);
    hold_ = transaction;
    hold = std::move(transaction);
    return KTO_OK;
}

KTO_STATUS SqliteStore::childId(EntryId parent, std::u16string_view name, EntryId& id) {
    childByName_.reset();
    childByName_.bind(1, parent);
    childByName_.bindText16(2, name);
    const int rc = childByName_.step();
    if (rc == SQLITE_ROW) {
        id = childByName_.int64(0);
    }
    childByName_.reset();
    return rc == SQLITE_ROW ? KTO_OK : (rc == SQLITE_DONE ? KTO_E_NO_ENTRY : statusFromSqlite(rc));
}

// DNs grow with depth: compare them as memory, in one pass.
bool SqliteStore::SameText::operator()(const std::u16string& a,
                                       const std::u16string& b) const noexcept {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// The position of the last '/' that separates names, or npos. Found from the end, so the cost
// is that of the last name, not of the whole DN.
std::size_t lastSeparator(std::u16string_view dn) {
    for (std::size_t end = dn.size(); end > 0;) {
        const std::size_t slash = dn.find_last_of(u'/', end - 1);
        if (slash == std::u16string_view::npos) {
            return slash;
        }
        std::size_t backslashes = 0;
        while (backslashes < slash && dn[slash - 1 - backslashes] == u'\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return slash;
        }
        end = slash;
    }
    return std::u16string_view::npos;
}

void SqliteStore::remember(std::u16string_view dn, EntryId id) {
    constexpr std::size_t kMaxUnits = 8 << 20;
    if (resolvedUnits_ + dn.size() > kMaxUnits) {
        resolved_.clear(); // the latest DN is kept below: it is the likeliest parent next
        resolvedUnits_ = 0;
    }
    if (resolved_.emplace(dn, id).second) {
        resolvedUnits_ += dn.size();
    }
}

KTO_STATUS SqliteStore::resolve(std::u16string_view dn, EntryId& id) {
    if (dn.empty()) {
        id = kRootId;
        return KTO_OK;
    }
    if (const auto found = resolved_.find(std::u16string(dn)); found != resolved_.end()) {
        id = found->second;
        return KTO_OK;
    }
    // Split off the last name; when its parent was resolved before, only that name is looked up.
    std::vector<std::u16string> names;
    if (const std::size_t separator = lastSeparator(dn); separator != std::u16string_view::npos) {
        const auto parent = resolved_.find(std::u16string(dn.substr(0, separator)));
        if (parent != resolved_.end() && splitDn(dn.substr(separator + 1), names) &&
            names.size() == 1) {
            return childId(parent->second, names.front(), id);
        }
    }
    return resolveByNames(dn, id, [this](EntryId parent, std::u16string_view name, EntryId& child) {
        return childId(parent, name, child);
    });
}

KTO_STATUS SqliteStore::search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) {
    if (const KTO_STATUS status = resolve(dn, id); status != KTO_OK) {
        out.clear();
        return status;
    }
    const KTO_STATUS status = children(id, out);
    // Only a DN with entries below it can be the parent of a later search.
    if (status == KTO_OK && !out.empty() && !dn.empty()) {
        remember(dn, id);
    }
    return status;
}

void SqliteStore::forgetEntriesAhead() noexcept {
    childReads_ = ForwardReads();
    aheadEntries_.clear();
    levelStart_.clear();
    aheadNames_.clear();
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(nameMarks_);
    aheadClasses_.clear();
}

void SqliteStore::forgetReadAhead() noexcept {
    aheadHold_.reset();
    searchesInHold_ = 0;
    aheadAfter_ = 0;
    aheadDone_ = false;
    aheadUsable_ = false;
    forgetEntriesAhead();
    valuesName_.clear();
    valueReadsInHold_ = 0;
    valuesAhead_ = false;
    valueReads_ = ForwardReads();
    valuesFound_ = 0;
    aheadAttributes_.clear();
    aheadValues_.clear();
    aheadBytes_.clear();
    forgetLevel();
}

void SqliteStore::forgetLevel() noexcept {
    levelRead_ = LevelRead::None;
    levelReads_ = 0;
    std::vector<LevelSlice>().swap(levelSlices_); // first: their reads look at the ids
    std::vector<EntryId>().swap(levelIds_);
}

void SqliteStore::noteWideLevel(const std::vector<EntryRow>& level) {
    if (level.size() < kFewReads || !sameHold()) {
        return;
    }
    forgetLevel();
    levelIds_.reserve(level.size());
    for (const EntryRow& row : level) {
        levelIds_.push_back(row.id);
    }
    // The level query gives ids in order; a range scan pays only over ids held close together.
    const EntryId first = levelIds_.front();
    const EntryId last = levelIds_.back();
    if (!std::is_sorted(levelIds_.begin(), levelIds_.end()) || first < 1 ||
        static_cast<std::uint64_t>(last - first) >= 4 * static_cast<std::uint64_t>(level.size())) {
        forgetLevel();
        return;
    }
    levelRead_ = LevelRead::Counting;
}

void SqliteStore::startLevelRead() {
    const std::size_t entries = levelIds_.size();
    const std::size_t parts = path_.empty() || !file_.known ? 1 : levelPartsFor(entries);
    levelSlices_.clear();
    levelSlices_.resize(parts);
    levelBytes_ = 0;
    StoreHeader header{};
    const bool sameFileKnown =
        parts > 1 && db_.readFileStart(header.data(), static_cast<int>(header.size())) == SQLITE_OK;
    for (std::size_t i = 0; i < parts; ++i) {
        LevelSlice& slice = levelSlices_[i];
        slice.first = entries * i / parts;
        slice.count = entries * (i + 1) / parts - slice.first;
        // This connection reads the first part at once; the others are read meanwhile.
        if (i == 0 || !sameFileKnown) {
            continue;
        }
        try {
            slice.reading = std::make_unique<LevelPartRead>(
                path_, file_, header, &levelIds_[slice.first], slice.count, levelBytes_);
        } catch (const std::exception&) {
            slice.reading.reset(); // no thread to be had: read here when it is needed
        }
    }
}

bool SqliteStore::readSlice(LevelSlice& slice) {
    if (slice.reading && slice.reading->take(slice.part)) {
        slice.reading.reset();
        slice.ready = true;
        noteDamagedOfPart(slice.part);
        return true;
    }
    slice.reading.reset();
    slice.ready =
        levelReader_.read(db_, &levelIds_[slice.first], slice.count, slice.part, levelBytes_);
    if (slice.ready) {
        noteDamagedOfPart(slice.part);
    }
    return slice.ready;
}

void SqliteStore::noteDamagedOfPart(const LevelPart& part) {
    for (const auto& [entry, seq] : part.damaged) {
        damagedRows().seenAhead(DamagedRows::Table::Attributes, entry, seq);
    }
}

bool SqliteStore::levelContents(EntryId entry, EntryContents& out) {
    // A new hold forgets the level, so its state is looked at again after sameHold.
    if (levelRead_ == LevelRead::None || levelRead_ == LevelRead::Failed || !sameHold() ||
        levelRead_ == LevelRead::None) {
        return false;
    }
    const auto at = std::lower_bound(levelIds_.begin(), levelIds_.end(), entry);
    if (at == levelIds_.end() || *at != entry) {
        return false;
    }
    if (levelRead_ == LevelRead::Counting) {
        // A few entries read one by one first: a search that looks at only some of a wide
        // level's entries never pays for the whole level.
        if (++levelReads_ < kLevelReadsFirst) {
            return false;
        }
        startLevelRead();
        levelRead_ = LevelRead::Read;
    }
    const auto index = static_cast<std::size_t>(at - levelIds_.begin());
    LevelSlice& slice = *std::prev(std::upper_bound(
        levelSlices_.begin(), levelSlices_.end(), index,
        [](std::size_t i, const LevelSlice& candidate) { return i < candidate.first; }));
    if (!slice.ready && !readSlice(slice)) {
        forgetLevel();
        levelRead_ = LevelRead::Failed; // read entry by entry, as before
        return false;
    }
    const LevelPart& part = slice.part;
    copyEntryContents(
        entry, part.attributes,
        [&part](const LevelPart::Attribute& attribute) -> const std::u16string& {
            return part.names[attribute.name];
        },
        part.values, part.bytes, out);
    damagedRows().delivered(DamagedRows::Table::Attributes, entry);
    return true;
}

void SqliteStore::AheadNames::append(std::u16string_view name) {
    if (narrow_ &&
        std::any_of(name.begin(), name.end(), [](char16_t unit) { return unit > 0xFF; })) {
        narrow_ = false;
        bytes_.forEachStretch(0, bytes_.size(), [this](const char* part, std::size_t length) {
            for (std::size_t i = 0; i < length; ++i) {
                units_.push_back(static_cast<unsigned char>(part[i]));
            }
        });
        bytes_.clear();
    }
    if (narrow_) {
        for (const char16_t unit : name) {
            bytes_.push_back(static_cast<char>(static_cast<unsigned char>(unit)));
        }
    } else {
        units_.append(name.data(), name.size());
    }
}

void SqliteStore::AheadNames::appendAscii(std::string_view name) {
    if (narrow_) {
        bytes_.append(name.data(), name.size());
    } else {
        for (const char c : name) {
            units_.push_back(static_cast<unsigned char>(c));
        }
    }
}

void SqliteStore::AheadNames::copy(std::uint32_t offset, std::uint32_t length,
                                   std::u16string& out) const {
    out.clear();
    if (!narrow_) {
        units_.forEachStretch(offset, length, [&out](const char16_t* part, std::size_t count) {
            out.append(part, count);
        });
        return;
    }
    out.resize(length);
    std::size_t at = 0;
    bytes_.forEachStretch(offset, length, [&](const char* part, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out[at++] = static_cast<unsigned char>(part[i]);
        }
    });
}

void SqliteStore::AheadNames::releaseBefore(std::size_t offset) noexcept {
    if (narrow_) {
        bytes_.releaseBefore(offset);
    } else {
        units_.releaseBefore(offset);
    }
}

void SqliteStore::AheadNames::clear() noexcept {
    narrow_ = true;
    bytes_.clear();
    units_.clear();
}

namespace {

bool fitsAhead(EntryId id) noexcept {
    return id >= 0 && id <= EntryId{UINT32_MAX};
}

} // namespace

void SqliteStore::readAhead() {
    aheadDone_ = true;
    if (!allEntries_ &&
        allEntries_.prepare(db_, "SELECT id, parent, name, class, tag, key FROM entries"
                                 " ORDER BY id") != SQLITE_OK) {
        return;
    }
    allEntries_.reset();
    std::unordered_map<std::string, std::uint32_t> classIndex; // by the class's UTF-8
    // Read in id order, then put in level order. Pages of their own: a large buffer given back
    // to malloc would lead it to keep later ones on its heap, where memory stays with the
    // process after they are freed.
    BlockArray<AheadEntry> entries;
    std::uint32_t largestParent = 0;
    bool fits = true;
    int rc;
    while ((rc = allEntries_.step()) == SQLITE_ROW) {
        // A parent stored as anything but an integer compares by rules of its own: the
        // searches stay with the query.
        if (!allEntries_.isInteger(1) || !fitsAhead(allEntries_.int64(0)) ||
            !fitsAhead(allEntries_.int64(1))) {
            fits = false;
            break;
        }
        // Damaged rows, as the level query leaves them out.
        const std::int64_t tag = allEntries_.int64(4);
        if (!entryRowInRange(allEntries_.isInteger(4), tag, allEntries_.isInteger(5))) {
            damagedRows().seenAhead(DamagedRows::Table::Entries, allEntries_.int64(1),
                                    allEntries_.int64(0));
            continue;
        }
        // An ASCII name is taken as the store keeps it, without SQLite's conversion to UTF-16,
        // which gives the same units; any other is converted as every read converts it.
        const std::size_t nameOffset = aheadNames_.size();
        if (entries.size() % kNameMarkEvery == 0) {
            nameMarks_.emplace_back(static_cast<std::uint32_t>(allEntries_.int64(0)),
                                    static_cast<std::uint32_t>(nameOffset));
        }
        const std::string_view ascii = allEntries_.text(2);
        if (std::all_of(ascii.begin(), ascii.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            aheadNames_.appendAscii(ascii);
        } else {
            aheadNames_.append(allEntries_.text16(2));
        }
        const std::size_t nameLength = aheadNames_.size() - nameOffset;
        if (aheadNames_.size() > UINT32_MAX) {
            fits = false;
            break;
        }
        auto known = classIndex.find(std::string(allEntries_.text(3)));
        if (known == classIndex.end()) {
            std::string key(allEntries_.text(3));
            aheadClasses_.emplace_back(allEntries_.text16(3));
            known =
                classIndex
                    .emplace(std::move(key), static_cast<std::uint32_t>(aheadClasses_.size() - 1))
                    .first;
        }
        largestParent = std::max(largestParent, static_cast<std::uint32_t>(allEntries_.int64(1)));
        entries.push_back({static_cast<std::uint32_t>(allEntries_.int64(1)),
                           static_cast<std::uint32_t>(allEntries_.int64(0)),
                           static_cast<std::uint32_t>(nameOffset),
                           static_cast<std::uint32_t>(nameLength), known->second,
                           static_cast<std::uint32_t>(tag),
                           static_cast<std::uint64_t>(allEntries_.int64(5))});
    }
    allEntries_.reset();
    aheadUsable_ = fits && rc == SQLITE_DONE;
    if (!aheadUsable_) {
        const std::shared_ptr<ReadHold> hold = aheadHold_.lock();
        forgetReadAhead();
        aheadHold_ = hold;
        aheadDone_ = true;
        return;
    }
    // Each level together, in id order as the level query gives it.
    // Ids are dense in a store its writer made: then where each level starts is counted, and
    // looked up, not searched for.
    if (std::uint64_t{largestParent} < 4 * std::uint64_t{entries.size()} + 1024) {
        levelStart_.growTo(std::size_t{largestParent} + 2);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ++levelStart_[std::size_t{entries[i].parent} + 1];
        }
        for (std::size_t parent = 1; parent < levelStart_.size(); ++parent) {
            levelStart_[parent] += levelStart_[parent - 1];
        }
        BlockArray<std::uint32_t> next; // where the next entry of each level goes
        next.growTo(levelStart_.size());
        for (std::size_t parent = 0; parent < levelStart_.size(); ++parent) {
            next[parent] = levelStart_[parent];
        }
        aheadEntries_.growTo(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            aheadEntries_[next[entries[i].parent]++] = entries[i];
        }
        return;
    }
    std::vector<AheadEntry> sorted(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        sorted[i] = entries[i];
    }
    entries.clear();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AheadEntry& a, const AheadEntry& b) { return a.parent < b.parent; });
    aheadEntries_.append(sorted.data(), sorted.size());
}

bool SqliteStore::sameHold() {
    const std::shared_ptr<ReadHold> hold = hold_.lock();
    if (!hold) {
        return false; // outside a snapshot every read is its own
    }
    if (aheadHold_.lock() != hold) {
        forgetReadAhead();
        aheadHold_ = hold;
    }
    return true;
}

std::size_t SqliteStore::readsBeforeAhead() {
    if (aheadAfter_ == 0) {
        // Reading ahead costs a pass over a table; it pays once the walk has read a
        // thirty-second of the entries one by one.
        std::int64_t largest = 0;
        if (largestId_ || largestId_.prepare(db_, "SELECT max(id) FROM entries") == SQLITE_OK) {
            if (largestId_.step() == SQLITE_ROW) {
                largest = largestId_.int64(0);
            }
            largestId_.reset();
        }
        aheadAfter_ = std::max<std::size_t>(kFewReads, static_cast<std::size_t>(largest / 32));
    }
    return aheadAfter_;
}

bool SqliteStore::childrenAhead(EntryId parent, std::vector<EntryRow>& out) {
    if (!sameHold()) {
        return false;
    }
    if (!aheadDone_) {
        if (++searchesInHold_ < kFewReads || searchesInHold_ < readsBeforeAhead()) {
            return false;
        }
        readAhead();
    }
    if (!aheadUsable_) {
        return false;
    }
    if (childReads_.givenBack(parent)) {
        if (!childReads_.cameBackOften(kFewMisses)) {
            return false; // the query answers
        }
        // The walk keeps coming back below what was given back (a part of the store it had
        // passed by in id order): all is read again, once, and kept to the end of the hold.
        forgetEntriesAhead();
        readAhead();
        childReads_.keepAll();
        if (!aheadUsable_) {
            return false;
        }
    }
    const std::uint32_t giveBackBelow =
        fitsAhead(parent) ? childReads_.note(static_cast<std::uint32_t>(parent)) : 0;
    std::size_t at = aheadEntries_.size();
    if (levelStart_.size() > 0) {
        if (parent >= 0 && static_cast<std::uint64_t>(parent) + 1 < levelStart_.size()) {
            at = levelStart_[static_cast<std::size_t>(parent)];
        }
    } else {
        at = lowerBound(aheadEntries_, aheadEntries_.firstHeld(), parent,
                        [](const AheadEntry& entry, EntryId id) { return entry.parent < id; });
    }
    for (; at < aheadEntries_.size() && aheadEntries_[at].parent == parent; ++at) {
        const AheadEntry& ahead = aheadEntries_[at];
        EntryRow row;
        row.id = ahead.id;
        aheadNames_.copy(ahead.nameOffset, ahead.nameLength, row.name);
        row.className = aheadClasses_[ahead.classIndex];
        row.tag = ahead.tag;
        row.key = ahead.key;
        out.push_back(std::move(row));
    }
    damagedRows().delivered(DamagedRows::Table::Entries, parent);
    if (giveBackBelow != 0) {
        giveBackLevelsBelow(giveBackBelow);
    }
    return true;
}

std::uint32_t SqliteStore::ForwardReads::note(std::uint32_t id) noexcept {
    if (id < last_) {
        ++stepsBack_;
    }
    last_ = id;
    windowLowest_ = std::min(windowLowest_, id);
    if (++inWindow_ < kWindow) {
        return 0;
    }
    const bool forward = stepsBack_ <= kMostlyForward && !keepAll_;
    const std::uint32_t mark = forward && windowLowest_ > givenBackBelow_ ? windowLowest_ : 0;
    inWindow_ = 0;
    stepsBack_ = 0;
    windowLowest_ = UINT32_MAX;
    if (mark != 0) {
        givenBackBelow_ = mark;
    }
    return mark;
}

bool SqliteStore::ForwardReads::givenBack(EntryId id) noexcept {
    if (id >= givenBackBelow_) {
        return false;
    }
    ++misses_;
    return true;
}

void SqliteStore::giveBackLevelsBelow(std::uint32_t mark) {
    // Every level of a parent below `mark` was asked for, or will not be; so was every entry
    // below it, whose parent lies lower still.
    const std::size_t firstKept =
        levelStart_.size() > 0
            ? (mark < levelStart_.size() ? levelStart_[mark] : aheadEntries_.size())
            : lowerBound(
                  aheadEntries_, aheadEntries_.firstHeld(), mark,
                  [](const AheadEntry& entry, std::uint32_t id) { return entry.parent < id; });
    aheadEntries_.releaseBefore(firstKept);
    levelStart_.releaseBefore(mark);
    const auto named =
        std::upper_bound(nameMarks_.begin(), nameMarks_.end(), mark,
                         [](std::uint32_t id, const std::pair<std::uint32_t, std::uint32_t>& name) {
                             return id < name.first;
                         });
    if (named != nameMarks_.begin()) {
        aheadNames_.releaseBefore(std::prev(named)->second); // the names of lower ids
    }
}

bool SqliteStore::readValuesAhead(std::u16string_view name) {
    aheadAttributes_.clear();
    aheadValues_.clear();
    aheadBytes_.clear();
    valueReads_ = ForwardReads();
    valuesFound_ = 0;
    if (!allValuesOf_ &&
        allValuesOf_.prepare(
            db_, "SELECT a.seq, a.name, a.type, a.flag, v.bytes, a.entry FROM attributes a"
                 " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                 " WHERE CAST(a.name AS TEXT) COLLATE BINARY = ?1"
                 " ORDER BY a.entry, a.seq, v.seq") != SQLITE_OK) {
        return false;
    }
    allValuesOf_.reset();
    allValuesOf_.bindText16(1, name);
    bool first = true;
    EntryId lastEntry = 0;
    std::int64_t lastSeq = 0;
    bool damaged = false; // as in readAttributes
    int rc;
    while ((rc = allValuesOf_.step()) == SQLITE_ROW) {
        const EntryId entry = allValuesOf_.int64(5);
        if (!fitsAhead(entry)) {
            rc = SQLITE_FULL; // read entry by entry
            break;
        }
        const std::int64_t seq = allValuesOf_.int64(0);
        if (first || entry != lastEntry || seq != lastSeq) {
            first = false;
            lastEntry = entry;
            lastSeq = seq;
            const std::int64_t type = allValuesOf_.int64(2);
            const std::int64_t flag = allValuesOf_.int64(3);
            damaged = !attributeRowInRange(allValuesOf_.isInteger(2), type,
                                           allValuesOf_.isInteger(3), flag);
            if (damaged) {
                damagedRows().seenAhead(DamagedRows::Table::Attributes, entry, seq);
                continue;
            }
            aheadAttributes_.push_back({static_cast<std::uint32_t>(entry),
                                        static_cast<std::uint16_t>(type),
                                        static_cast<std::uint16_t>(flag),
                                        static_cast<std::uint32_t>(aheadValues_.size()), 0});
        }
        if (damaged || allValuesOf_.isNull(4)) {
            continue;
        }
        const auto [data, size] = allValuesOf_.blob(4);
        if (aheadBytes_.size() + size > UINT32_MAX) {
            rc = SQLITE_FULL; // beyond what the spans can address: read entry by entry
            break;
        }
        aheadValues_.push_back(
            {static_cast<std::uint32_t>(aheadBytes_.size()), static_cast<std::uint32_t>(size)});
        aheadBytes_.append(static_cast<const std::uint8_t*>(data), size);
        ++aheadAttributes_.back().valueCount;
    }
    allValuesOf_.reset();
    if (rc != SQLITE_DONE) {
        aheadAttributes_.clear();
        aheadValues_.clear();
        aheadBytes_.clear();
        return false;
    }
    return true;
}

bool SqliteStore::aheadValues(EntryId entry, EntryContents& out) {
    if (valueReads_.givenBack(entry)) {
        // As for the entries, but a pass over all values costs more than one over the entries:
        // it pays only after as many reads one by one as the first.
        if (!valueReads_.cameBackOften(readsBeforeAhead())) {
            return false;
        }
        valuesAhead_ = readValuesAhead(valuesName_);
        valueReads_.keepAll();
        if (!valuesAhead_) {
            return false;
        }
    }
    const std::uint32_t giveBackBelow =
        fitsAhead(entry) ? valueReads_.note(static_cast<std::uint32_t>(entry)) : 0;
    out.clear();
    out.complete = false;
    const auto below = [](const AheadAttribute& attribute, EntryId id) {
        return attribute.entry < id;
    };
    // A walk asks in nearly increasing order: its next entry mostly lies a few steps on from
    // where the last one was found, which costs less than a search of all, on a store of any
    // size.
    std::size_t at = std::max(valuesFound_, aheadAttributes_.firstHeld());
    const bool justPast =
        at > aheadAttributes_.firstHeld() && below(aheadAttributes_[at - 1], entry);
    if (justPast && (at == aheadAttributes_.size() || !below(aheadAttributes_[at], entry))) {
        // where the last search left off
    } else if (at < aheadAttributes_.size() && below(aheadAttributes_[at], entry)) {
        std::size_t steps = 0;
        while (at < aheadAttributes_.size() && below(aheadAttributes_[at], entry) &&
               ++steps <= kStepsOn) {
            ++at;
        }
        if (steps > kStepsOn) {
            at = lowerBound(aheadAttributes_, at, entry, below);
        }
    } else {
        at = lowerBound(aheadAttributes_, aheadAttributes_.firstHeld(), entry, below);
    }
    for (; at < aheadAttributes_.size() && aheadAttributes_[at].entry == entry; ++at) {
        const AheadAttribute& ahead = aheadAttributes_[at];
        AttributeRecord record;
        record.attribute.name = valuesName_;
        record.attribute.type = ahead.type;
        record.attribute.flagWord = ahead.flag;
        record.firstValue = static_cast<std::uint32_t>(out.values.size());
        record.valueCount = ahead.valueCount;
        for (std::uint32_t i = 0; i < ahead.valueCount; ++i) {
            const ValueSpan span = aheadValues_[ahead.firstValue + i];
            out.values.push_back({static_cast<std::uint32_t>(out.bytes.size()), span.length});
            aheadBytes_.forEachStretch(span.offset, span.length,
                                       [&out](const std::uint8_t* part, std::size_t length) {
                                           out.bytes.insert(out.bytes.end(), part, part + length);
                                       });
        }
        out.attributes.push_back(std::move(record));
    }
    valuesFound_ = at;
    damagedRows().delivered(DamagedRows::Table::Attributes, entry);
    if (giveBackBelow != 0) {
        giveBackValuesBelow(giveBackBelow);
    }
    return true;
}

void SqliteStore::giveBackValuesBelow(std::uint32_t entry) {
    const std::size_t firstKept = lowerBound(
        aheadAttributes_, aheadAttributes_.firstHeld(), entry,
        [](const AheadAttribute& attribute, std::uint32_t id) { return attribute.entry < id; });
    aheadAttributes_.releaseBefore(firstKept);
    if (firstKept < aheadAttributes_.size()) {
        const std::size_t firstValue = aheadAttributes_[firstKept].firstValue;
        aheadValues_.releaseBefore(firstValue);
        if (firstValue < aheadValues_.size()) {
            aheadBytes_.releaseBefore(aheadValues_[firstValue].offset);
        }
    }
}

KTO_STATUS SqliteStore::children(EntryId parent, std::vector<EntryRow>& out) {
    out.clear();
    if (childrenAhead(parent, out)) {
        return KTO_OK;
    }
    children_.reset();
    children_.bind(1, parent);
    LastClass lastClass;
    std::size_t stepped = 0;
    int rc;
    while ((rc = children_.step()) == SQLITE_ROW) {
        const EntryId id = children_.int64(0);
        EntryRow row;
        if (readEntryRow(children_, lastClass, row)) {
            out.push_back(std::move(row));
        } else {
            damagedRows().skipped(DamagedRows::Table::Entries, parent, id);
        }
        if (++stepped == kFewReads) {
            // A wide level: the rest comes from one pass over the table's rows, not a look-up
            // of each row the index names.
            children_.reset();
            rc = wideChildren(parent, id, lastClass, out);
            break;
        }
    }
    children_.reset();
    if (rc != SQLITE_DONE) {
        out.clear();
        return statusFromSqlite(rc);
    }
    noteWideLevel(out);
    return KTO_OK;
}

// The entries below `parent` with ids above `after`, as the level query gives them: those the
// index names below `parent` whose own row names `parent` too. When the ids lie close together
// the rows are read in one pass over that id range and kept as the query would keep them.
int SqliteStore::wideChildren(EntryId parent, EntryId after, LastClass& lastClass,
                              std::vector<EntryRow>& out) {
    if ((!childIds_ && childIds_.prepare(db_, "SELECT id FROM entries WHERE parent = ?1 AND id > ?2"
                                              " ORDER BY id") != SQLITE_OK) ||
        (!entryRange_ &&
         entryRange_.prepare(db_, "SELECT id, name, class, tag, key, parent FROM entries"
                                  " WHERE id BETWEEN ?1 AND ?2 ORDER BY id") != SQLITE_OK)) {
        return restOfLevel(parent, after, lastClass, out);
    }
    std::vector<EntryId> ids;
    childIds_.reset();
    childIds_.bind(1, parent);
    childIds_.bind(2, after);
    int rc;
    while ((rc = childIds_.step()) == SQLITE_ROW) {
        ids.push_back(childIds_.int64(0));
    }
    childIds_.reset();
    if (rc != SQLITE_DONE) {
        return rc;
    }
    if (ids.empty()) {
        return SQLITE_DONE;
    }
    out.reserve(out.size() + ids.size());
    if (!std::is_sorted(ids.begin(), ids.end()) ||
        static_cast<std::uint64_t>(ids.back() - ids.front()) >= 4 * ids.size()) {
        return restOfLevel(parent, after, lastClass, out);
    }
    entryRange_.reset();
    entryRange_.bind(1, ids.front());
    entryRange_.bind(2, ids.back());
    auto next = ids.begin();
    while ((rc = entryRange_.step()) == SQLITE_ROW) {
        const EntryId id = entryRange_.int64(0);
        while (next != ids.end() && *next < id) {
            ++next;
        }
        if (next == ids.end() || *next != id || !entryRange_.isInteger(5) ||
            entryRange_.int64(5) != parent) {
            continue;
        }
        EntryRow row;
        if (readEntryRow(entryRange_, lastClass, row)) {
            out.push_back(std::move(row));
        } else {
            damagedRows().skipped(DamagedRows::Table::Entries, parent, id);
        }
    }
    entryRange_.reset();
    return rc;
}

// The level query again, for the rows above `after`.
int SqliteStore::restOfLevel(EntryId parent, EntryId after, LastClass& lastClass,
                             std::vector<EntryRow>& out) {
    children_.reset();
    children_.bind(1, parent);
    int rc;
    while ((rc = children_.step()) == SQLITE_ROW) {
        const EntryId id = children_.int64(0);
        if (id <= after) {
            continue;
        }
        EntryRow row;
        if (readEntryRow(children_, lastClass, row)) {
            out.push_back(std::move(row));
        } else {
            damagedRows().skipped(DamagedRows::Table::Entries, parent, id);
        }
    }
    children_.reset();
    return rc;
}

namespace {

// Reads rows of (seq, name, type, flag, value bytes) of `entry` in attribute order into `out`.
KTO_STATUS readAttributes(sqlite::Statement& rows, EntryId entry, DamagedRows& damagedRows,
                          EntryContents& out) {
    bool first = true;
    std::int64_t lastSeq = 0;
    bool damaged = false; // the attribute of lastSeq, and its values, are not delivered
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        const std::int64_t seq = rows.int64(0);
        if (first || seq != lastSeq) {
            first = false;
            lastSeq = seq;
            const std::int64_t type = rows.int64(2);
            const std::int64_t flag = rows.int64(3);
            // A type or flag the attribute cannot hold unnarrowed marks a damaged row.
            damaged = !attributeRowInRange(rows.isInteger(2), type, rows.isInteger(3), flag);
            if (damaged) {
                damagedRows.skipped(DamagedRows::Table::Attributes, entry, seq);
                continue;
            }
            AttributeRecord record;
            record.attribute.name = rows.text16(1);
            record.attribute.type = static_cast<std::uint16_t>(type);
            record.attribute.flagWord = static_cast<std::uint16_t>(flag);
            record.firstValue = static_cast<std::uint32_t>(out.values.size());
            out.attributes.push_back(std::move(record));
        }
        if (damaged || rows.isNull(4)) {
            continue; // an attribute without values
        }
        const auto [data, size] = rows.blob(4);
        ValueSpan span{static_cast<std::uint32_t>(out.bytes.size()),
                       static_cast<std::uint32_t>(size)};
        out.bytes.insert(out.bytes.end(), data, data + size);
        out.values.push_back(span);
        ++out.attributes.back().valueCount;
    }
    rows.reset();
    if (rc != SQLITE_DONE) {
        out.clear();
        return statusFromSqlite(rc);
    }
    return KTO_OK;
}

} // namespace

KTO_STATUS SqliteStore::contents(EntryId entry, EntryContents& out) {
    if (levelContents(entry, out)) {
        return KTO_OK;
    }
    out.clear();
    contents_.reset();
    contents_.bind(1, entry);
    return readAttributes(contents_, entry, damagedRows(), out);
}

KTO_STATUS SqliteStore::attributeValues(EntryId entry, std::u16string_view name,
                                        EntryContents& out) {
    if (!attributeValues_) {
        // Prepared on first use; a store it does not fit reads whole entries instead.
        if (attributeValues_.prepare(
                db_, "SELECT a.seq, a.name, a.type, a.flag, v.bytes FROM attributes a"
                     " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                     " WHERE a.entry = ?1 AND CAST(a.name AS TEXT) COLLATE BINARY = ?2"
                     " ORDER BY a.seq, v.seq") != SQLITE_OK) {
            return contents(entry, out);
        }
    }
    if (levelContents(entry, out)) {
        return KTO_OK; // the whole entry, which is more than asked for
    }
    if (sameHold()) {
        if (valuesName_ != name) {
            valuesName_.assign(name);
            valueReadsInHold_ = 0;
            valuesAhead_ = false;
        }
        if (!valuesAhead_ && ++valueReadsInHold_ >= kFewReads &&
            valueReadsInHold_ >= readsBeforeAhead()) {
            valuesAhead_ = readValuesAhead(name);
            valueReadsInHold_ = 0; // after a failure, try again only after as many reads
        }
        if (valuesAhead_ && aheadValues(entry, out)) {
            return KTO_OK;
        }
    }
    out.clear();
    attributeValues_.reset();
    attributeValues_.bind(1, entry);
    attributeValues_.bindText16(2, name);
    const KTO_STATUS status = readAttributes(attributeValues_, entry, damagedRows(), out);
    out.complete = false;
    return status;
}

} // namespace kto
