/*
 * Builds a new SQLite store in a temporary file and puts it at the target only when committed. The
 * constructor opens the database, begins one transaction and creates the schema; entries and
 * attributes then go in through prepared statements, and commit() ends the transaction, closes the
 * database and moves the file. An entry must be added before its attributes, because addEntry
 * returns the id that addAttribute takes. State owns all of it, including a cache of the current
 * entry's attribute names. Two helpers at the end encode value bytes.
 */
#include "StoreWriter.h"

#include "AtomicFile.h"
#include "KtoText.h"
#include "WriterInput.h"
#include "sqlite/Database.h"
#include "sqlite/StoreSchema.h"

#include "Utf8Path.h"
#include <unordered_set>

namespace kto {
namespace {

// The target, once it is known that writing it may begin.
const std::filesystem::path& writable(const std::filesystem::path& target, bool overwrite) {
    // With an error code passed in, exists() returns false on an error instead of throwing, so a
    // failed lookup counts as no file.
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(target, ec)) {
        throw StoreWriteError(platform::utf8FromPath(target) +
                              " exists (use --force to replace it)");
    }
    return target;
}

} // namespace

struct StoreWriter::State {
    // The try covers the member initialisers as well, so an error from creating the temporary file
    // also reaches the caller as a StoreWriteError. writable() runs while `file` is being
    // initialised, before a temporary file exists.
    State(std::filesystem::path targetPath, bool replace) try
        : target(std::move(targetPath)), overwrite(replace), file(writable(target, overwrite)) {
        if (file.temporaryPath().empty()) {
            throw StoreWriteError("cannot write a store to " + target.string() +
                                  ": not a regular file");
        }
        // SQLite names its rollback journal after the database file with this suffix, so it would
        // lie beside the temporary file.
        file.removeAlongside("-journal");
    } catch (const platform::FileWriteError& error) {
        throw StoreWriteError(error.what());
    }

    // Row and done codes count as success, so the result of a step can be passed in directly.
    // Before the database is open there is no connection to ask, and the text comes from the code
    // alone.
    void check(int rc, const char* what) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const std::string detail = db ? db.lastError() : sqlite3_errstr(rc);
            throw StoreWriteError(std::string(what) + ": " + detail);
        }
    }

    void createSchema();
    void startAttributesOf(std::int64_t entry);

    std::filesystem::path target;
    bool overwrite;
    // Written by the database by its name, and moved into place whole: after the two above,
    // before the database that lives in it.
    platform::AtomicFile file;
    sqlite::Database db;
    // The statements are declared after the database so that they are destroyed before it.
    sqlite::Statement insertEntry;
    sqlite::Statement insertAttribute;
    sqlite::Statement insertValue;
    sqlite::Statement attributesOf;
    // The entry that the next two members describe; -1 until attributes are first added.
    std::int64_t attributeEntry = -1;
    std::int64_t nextAttributeSeq = 0;
    std::unordered_set<std::string> attributeNames; // of attributeEntry
};

void StoreWriter::State::createSchema() {
    // The tables must exist before the statements that use them can be prepared.
    check(db.exec(schema::kCreate), "create schema");
    const std::string version = "INSERT INTO meta(key, value) VALUES('schema_version', '" +
                                std::to_string(schema::kVersion) + "')";
    check(db.exec(version.c_str()), "write schema version");
    check(insertEntry.prepare(
              db, "INSERT INTO entries(parent, name, class, tag, key) VALUES(?1, ?2, ?3, ?4, ?5)"),
          "prepare");
    check(
        insertAttribute.prepare(
            db, "INSERT INTO attributes(entry, seq, name, type, flag) VALUES(?1, ?2, ?3, ?4, ?5)"),
        "prepare");
    check(
        insertValue.prepare(
            db, "INSERT INTO attribute_values(entry, attr_seq, seq, bytes) VALUES(?1, ?2, ?3, ?4)"),
        "prepare");
    check(attributesOf.prepare(db, "SELECT seq, name FROM attributes WHERE entry = ?1"), "prepare");
}

// Attributes come entry by entry; going back to an earlier entry reads what it has.
void StoreWriter::State::startAttributesOf(std::int64_t entry) {
    attributeNames.clear();
    nextAttributeSeq = 0;
    attributesOf.reset();
    attributesOf.bind(1, entry);
    int rc;
    while ((rc = attributesOf.step()) == SQLITE_ROW) {
        // Numbering goes on after the highest seq found: with 0, 1 and 4 stored, the next is 5.
        nextAttributeSeq = std::max(nextAttributeSeq, attributesOf.int64(0) + 1);
        attributeNames.emplace(attributesOf.text(1));
    }
    attributesOf.reset();
    check(rc, "read attributes");
    // Set only after the read has been checked, so that a failed read does not leave a half-filled
    // cache passing for this entry's.
    attributeEntry = entry;
}

StoreWriter::StoreWriter(std::filesystem::path target, bool overwrite)
    : state_(std::make_unique<State>(std::move(target), overwrite)) {
    State& s = *state_;
    s.check(s.db.open(platform::utf8FromPath(s.file.temporaryPath()), SQLITE_OPEN_READWRITE),
            "open");
    // Rollback-journal mode, so that reading the store later creates no file beside it.
    s.check(s.db.exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN"), "begin");
    s.createSchema();
}

StoreWriter::~StoreWriter() = default;

std::int64_t StoreWriter::addEntry(std::int64_t parent, std::string_view name,
                                   std::string_view className, std::uint32_t tag,
                                   std::uint64_t key) {
    checkEntryInput(name, className);
    State& s = *state_;
    s.insertEntry.reset();
    s.insertEntry.bind(1, parent);
    s.insertEntry.bindText(2, name);
    s.insertEntry.bindText(3, className);
    s.insertEntry.bind(4, std::int64_t{tag});
    // The cast keeps all 64 bits: a key of 2^63 or more is stored as a negative number.
    s.insertEntry.bind(5, static_cast<std::int64_t>(key));
    const int rc = s.insertEntry.step();
    s.insertEntry.reset();
    // The low byte of an extended SQLite code is its primary code: 2067, a broken UNIQUE rule,
    // gives 19, which is SQLITE_CONSTRAINT.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        throw StoreWriteError("duplicate name \"" + std::string(name) + "\" under one parent");
    }
    s.check(rc, "insert entry");
    return s.db.lastInsertId();
}

void StoreWriter::addAttribute(std::int64_t entry, std::string_view name, std::uint16_t type,
                               std::uint16_t flag, const std::vector<Bytes>& values) {
    checkAttributeName(name);
    State& s = *state_;
    // The cache is reloaded only when the entry changes, so adding attributes entry by entry costs
    // one lookup for each entry.
    if (entry != s.attributeEntry) {
        s.startAttributesOf(entry);
    }
    if (!s.attributeNames.emplace(name).second) {
        throw StoreWriteError("a second attribute named \"" + std::string(name) +
                              "\" in one entry");
    }
    const std::int64_t seq = s.nextAttributeSeq++;
    s.insertAttribute.reset();
    s.insertAttribute.bind(1, entry);
    s.insertAttribute.bind(2, seq);
    s.insertAttribute.bindText(3, name);
    s.insertAttribute.bind(4, std::int64_t{type});
    s.insertAttribute.bind(5, std::int64_t{flag});
    s.check(s.insertAttribute.step(), "insert attribute");
    s.insertAttribute.reset();
    // A value's seq is its position in the vector. With no values only the attribute row is
    // written.
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.insertValue.reset();
        s.insertValue.bind(1, entry);
        s.insertValue.bind(2, seq);
        s.insertValue.bind(3, static_cast<std::int64_t>(i));
        s.insertValue.bindBlob(4, values[i].data(), values[i].size());
        s.check(s.insertValue.step(), "insert value");
        s.insertValue.reset();
    }
}

void StoreWriter::commit() {
    State& s = *state_;
    s.check(s.db.exec("COMMIT"), "commit");
    // The statements are released first, as SQLite will not fully close a connection that still
    // has some. The file is moved only after the close, and no entry can be added from here on.
    s.insertEntry = {};
    s.insertAttribute = {};
    s.insertValue = {};
    s.attributesOf = {};
    s.db.close();
    std::error_code ec;
    // Looks again, because a file may have been created at the target since the constructor
    // checked.
    if (!s.overwrite && std::filesystem::exists(s.target, ec)) {
        throw StoreWriteError(platform::utf8FromPath(s.target) + " appeared while writing");
    }
    try {
        s.file.commit();
    } catch (const platform::FileWriteError& error) {
        throw StoreWriteError(std::string("cannot move the store into place: ") + error.what());
    }
}

// The low byte of each unit goes first, so "A" becomes 41 00 00 00 and an empty string just 00 00.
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
        // Shifting a 64-bit value by 64 or more is undefined, hence the limit at 8. The value
        // 0x1234 at width 4 gives 34 12 00 00; at width 1 only 34 is kept.
        bytes[i] = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i))
                         : std::uint8_t{0}; // wider: zero-filled
    }
    return bytes;
}

} // namespace kto
