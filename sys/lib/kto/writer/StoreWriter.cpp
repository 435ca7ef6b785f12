#include "StoreWriter.h"

#include "KtoText.h"
#include "sqlite/StoreSchema.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kto {

StoreWriter::StoreWriter(std::filesystem::path target, bool overwrite)
    : target_(std::move(target)), overwrite_(overwrite) {
    std::error_code ec;
    if (!overwrite_ && std::filesystem::exists(target_, ec)) {
        throw StoreWriteError(target_.string() + " exists (use --force to replace it)");
    }
    std::string pattern = target_.string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw StoreWriteError("cannot create a file beside " + target_.string());
    }
    // mkstemp makes the file private; a store gets the usual mode for new files instead.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temporary_ = pattern;
    check(db_.open(temporary_.string(), SQLITE_OPEN_READWRITE), "open");
    // Rollback-journal mode, so that reading the store later creates no file beside it.
    check(db_.exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN"), "begin");
    createSchema();
}

StoreWriter::~StoreWriter() {
    if (!committed_) {
        db_.close();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void StoreWriter::check(int rc, const char* what) const {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const std::string detail = db_ ? db_.lastError() : sqlite3_errstr(rc);
        throw StoreWriteError(std::string(what) + ": " + detail);
    }
}

void StoreWriter::createSchema() {
    check(db_.exec(schema::kCreate), "create schema");
    const std::string version = "INSERT INTO meta(key, value) VALUES('schema_version', '" +
                                std::to_string(schema::kVersion) + "')";
    check(db_.exec(version.c_str()), "write schema version");
    check(insertEntry_.prepare(
              db_, "INSERT INTO entries(parent, name, class, tag, key) VALUES(?1, ?2, ?3, ?4, ?5)"),
          "prepare");
    check(
        insertAttribute_.prepare(
            db_, "INSERT INTO attributes(entry, seq, name, type, flag) VALUES(?1, ?2, ?3, ?4, ?5)"),
        "prepare");
    check(insertValue_.prepare(
              db_,
              "INSERT INTO attribute_values(entry, attr_seq, seq, bytes) VALUES(?1, ?2, ?3, ?4)"),
          "prepare");
    check(
        nextSeq_.prepare(db_, "SELECT COALESCE(MAX(seq) + 1, 0) FROM attributes WHERE entry = ?1"),
        "prepare");
}

std::int64_t StoreWriter::addEntry(std::int64_t parent, std::string_view name,
                                   std::string_view className, std::uint32_t tag,
                                   std::uint64_t key) {
    if (name.empty()) {
        throw StoreWriteError("an entry needs a name");
    }
    insertEntry_.reset();
    insertEntry_.bind(1, parent);
    insertEntry_.bindText(2, name);
    insertEntry_.bindText(3, className);
    insertEntry_.bind(4, tag);
    insertEntry_.bind(5, static_cast<std::int64_t>(key));
    const int rc = insertEntry_.step();
    insertEntry_.reset();
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        throw StoreWriteError("duplicate name \"" + std::string(name) + "\" under one parent");
    }
    check(rc, "insert entry");
    return sqlite3_last_insert_rowid(db_.get());
}

std::int64_t StoreWriter::addEntryAt(std::string_view dn, std::string_view className,
                                     std::uint32_t tag, std::uint64_t key) {
    const std::u16string fullDn = toUtf16(dn);
    std::vector<std::u16string> names;
    if (!splitDn(fullDn, names) || names.empty()) {
        throw StoreWriteError("malformed DN \"" + std::string(dn) + "\"");
    }
    std::u16string parentDn;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (i) {
            parentDn.push_back(u'/');
        }
        parentDn += escapeDnName(names[i]);
    }
    std::int64_t parent = kRoot;
    if (!parentDn.empty()) {
        const auto found = idsByDn_.find(parentDn);
        if (found == idsByDn_.end()) {
            throw StoreWriteError("the parent of \"" + std::string(dn) +
                                  "\" is not written before it");
        }
        parent = found->second;
    }
    const std::int64_t id = addEntry(parent, toUtf8(names.back()), className, tag, key);
    std::u16string canonical = parentDn.empty() ? std::u16string() : parentDn + u'/';
    canonical += escapeDnName(names.back());
    idsByDn_.emplace(std::move(canonical), id);
    return id;
}

void StoreWriter::addAttribute(std::int64_t entry, std::string_view name, std::uint32_t type,
                               std::uint16_t flag, const std::vector<Bytes>& values) {
    if (entry != lastAttributeEntry_) {
        nextSeq_.reset();
        nextSeq_.bind(1, entry);
        check(nextSeq_.step(), "read attribute order");
        nextAttributeSeq_ = nextSeq_.int64(0);
        nextSeq_.reset();
        lastAttributeEntry_ = entry;
    }
    const std::int64_t seq = nextAttributeSeq_++;
    insertAttribute_.reset();
    insertAttribute_.bind(1, entry);
    insertAttribute_.bind(2, seq);
    insertAttribute_.bindText(3, name);
    insertAttribute_.bind(4, type);
    insertAttribute_.bind(5, flag);
    check(insertAttribute_.step(), "insert attribute");
    insertAttribute_.reset();
    for (std::size_t i = 0; i < values.size(); ++i) {
        insertValue_.reset();
        insertValue_.bind(1, entry);
        insertValue_.bind(2, seq);
        insertValue_.bind(3, static_cast<std::int64_t>(i));
        insertValue_.bindBlob(4, values[i].data(), values[i].size());
        check(insertValue_.step(), "insert value");
        insertValue_.reset();
    }
}

void StoreWriter::commit() {
    check(db_.exec("COMMIT"), "commit");
    insertEntry_ = {};
    insertAttribute_ = {};
    insertValue_ = {};
    nextSeq_ = {};
    db_.close();
    std::error_code ec;
    if (!overwrite_ && std::filesystem::exists(target_, ec)) {
        throw StoreWriteError(target_.string() + " appeared while writing");
    }
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        throw StoreWriteError("cannot move the store into place: " + ec.message());
    }
    committed_ = true;
}

Bytes utf16Value(std::string_view utf8) {
    const std::u16string text = toUtf16(utf8);
    Bytes bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

Bytes littleEndian(std::uint64_t value, std::size_t width) {
    Bytes bytes(width);
    for (std::size_t i = 0; i < width; ++i) {
        bytes[i] = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0; // wider: zero-filled
    }
    return bytes;
}

} // namespace kto
