// The embedded store: an SQLite file, opened read-only and treated as untrusted.
#pragma once

#include "StoreBackend.h"
#include "sqlite/Database.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace kto {

// Opens and validates a store file: a missing file is never created, and a file that is not an
// intact store of a known schema version is refused with its own status. Given `badIds`, a store
// whose only fault is an entry id below 1 stays open (for the check to list what else is wrong)
// and sets it; without, such a store is refused.
KTO_STATUS openStoreDatabase(const std::string& path, sqlite::Database& db, bool* badIds = nullptr);

// The class of the entry row read last, which the next row of a level mostly shares
// (SqliteStore.cpp).
struct LastClass;

class SqliteStore final : public StoreBackend, public std::enable_shared_from_this<SqliteStore> {
public:
    static KTO_STATUS open(const std::string& path, std::shared_ptr<StoreBackend>& out);

    KTO_STATUS resolve(std::u16string_view dn, EntryId& id) override;
    KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out) override;
    KTO_STATUS contents(EntryId entry, EntryContents& out) override;
    KTO_STATUS attributeValues(EntryId entry, std::u16string_view name,
                               EntryContents& out) override;
    KTO_STATUS search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) override;
    KTO_STATUS holdReads(std::shared_ptr<ReadHold>& hold) override;
    // Drops what was read ahead; the hold it belonged to ends.
    void forgetReadAhead() noexcept;

private:
    SqliteStore() = default;

    sqlite::Database db_;
    sqlite::Statement childByName_;
    sqlite::Statement children_;
    sqlite::Statement contents_;
    sqlite::Statement attributeValues_;
    sqlite::Statement firstRead_;
    std::weak_ptr<ReadHold> hold_;

    KTO_STATUS childId(EntryId parent, std::u16string_view name, EntryId& id);
    // The rest of a wide level (SqliteStore.cpp); SQLite's result code.
    int wideChildren(EntryId parent, EntryId after, LastClass& lastClass,
                     std::vector<EntryRow>& out);
    int restOfLevel(EntryId parent, EntryId after, LastClass& lastClass,
                    std::vector<EntryRow>& out);
    sqlite::Statement childIds_;
    sqlite::Statement entryRange_;
    bool childrenAhead(EntryId parent, std::vector<EntryRow>& out);
    bool sameHold(); // forgets what was read ahead for an earlier hold
    std::size_t readsBeforeAhead();
    static constexpr std::size_t kFewReads = 1024;
    static constexpr std::size_t kLevelReadsFirst = 64;
    void readAhead();
    // Read ahead within one hold: once a walk has searched below a good part of the store's
    // entries, all entries are read in one pass in id order, and later searches are answered
    // from them.
    std::weak_ptr<ReadHold> aheadHold_;
    std::size_t searchesInHold_ = 0;
    std::size_t aheadAfter_ = 0; // searches in the hold before reading ahead pays
    bool aheadDone_ = false;
    bool aheadUsable_ = false;
    // Ids are held in 32 bits, so a million entries take 32 MB; a store with larger ids is
    // not read ahead.
    struct AheadEntry {
        std::uint32_t parent;
        std::uint32_t id;
        std::uint32_t nameOffset; // into aheadNames_
        std::uint32_t nameLength;
        std::uint32_t classIndex; // into aheadClasses_
        std::uint32_t tag;
        std::uint64_t key;
    };
    std::vector<AheadEntry> aheadEntries_;  // by parent, then id
    std::vector<std::uint32_t> levelStart_; // by parent id, when ids are dense; else empty
    // The names of all entries, one byte a unit while every unit so far is below 256 (as names
    // mostly are), two bytes from the first that is not.
    class AheadNames {
    public:
        std::size_t size() const noexcept { return narrow_ ? bytes_.size() : units_.size(); }
        void append(std::u16string_view name);
        void appendAscii(std::string_view name);
        void copy(std::uint32_t offset, std::uint32_t length, std::u16string& out) const;
        void clear() noexcept;

    private:
        bool narrow_ = true;
        std::string bytes_;
        std::u16string units_;
    };
    AheadNames aheadNames_;
    std::deque<std::u16string> aheadClasses_;
    sqlite::Statement largestId_;
    // The same for one attribute: once the walk has read it alone from enough entries, the
    // attribute of that name is read from all entries in one pass.
    bool readValuesAhead(std::u16string_view name);
    bool aheadValues(EntryId entry, EntryContents& out) const;
    struct AheadAttribute {
        std::uint32_t entry; // as AheadEntry's ids
        std::uint16_t type;
        std::uint16_t flag;
        std::uint32_t firstValue;
        std::uint32_t valueCount;
    };
    std::u16string valuesName_; // whose reads are counted, or read ahead
    std::size_t valueReadsInHold_ = 0;
    bool valuesAhead_ = false;
    std::vector<AheadAttribute> aheadAttributes_; // in entry order
    std::vector<ValueSpan> aheadValues_;
    std::vector<std::uint8_t> aheadBytes_;
    sqlite::Statement allValuesOf_;
    sqlite::Statement allEntries_;
    // The contents of one wide level, read within one hold: once a fill has asked for the
    // contents of a few of its entries one by one, the rest come from one pass over the
    // attributes of the level's id range.
    void noteWideLevel(const std::vector<EntryRow>& level);
    bool levelContents(EntryId entry, EntryContents& out);
    bool readLevelContents();
    enum class LevelMerge { Read, Failed, NotIntegers };
    LevelMerge mergeLevelContents();
    class LevelNames;
    bool inLevel(EntryId entry, std::size_t& passedIds) const noexcept;
    bool addLevelAttribute(const sqlite::Statement& rows, int typeColumn, int flagColumn,
                           EntryId entry, int nameColumn, LevelNames& names,
                           std::size_t& passedIds);
    bool addLevelValue(const sqlite::Statement& rows, int bytesColumn);
    void forgetLevelContents() noexcept;
    sqlite::Statement levelAttributeRows_;
    sqlite::Statement levelValueRows_;
    enum class LevelRead { None, Counting, Read, Failed };
    LevelRead levelRead_ = LevelRead::None;
    std::vector<EntryId> levelIds_; // the wide level's entries, in id order
    std::size_t levelReads_ = 0;
    struct LevelAttribute {
        EntryId entry;
        std::uint32_t name; // into levelNames_
        std::uint16_t type;
        std::uint16_t flag;
        std::uint32_t firstValue;
        std::uint32_t valueCount;
    };
    std::vector<LevelAttribute> levelAttributes_; // in entry order
    std::deque<std::u16string> levelNames_;
    std::vector<ValueSpan> levelValues_;
    std::vector<std::uint8_t> levelBytes_;
    sqlite::Statement levelContents_;
    void forgetLevel() noexcept;
    void remember(std::u16string_view dn, EntryId id);
    // DNs resolved lately. A walk searches below the DN it just found, so resolving a child's DN
    // costs one lookup of its parent here and one query, at any depth.
    struct SameText {
        bool operator()(const std::u16string& a, const std::u16string& b) const noexcept;
    };
    std::unordered_map<std::u16string, EntryId, std::hash<std::u16string>, SameText> resolved_;
    std::size_t resolvedUnits_ = 0;
};

// The position of the last '/' of `dn` that separates names, or npos.
std::size_t lastSeparator(std::u16string_view dn);

// Maps an SQLite result code to the library's status.
KTO_STATUS statusFromSqlite(int rc);

} // namespace kto
