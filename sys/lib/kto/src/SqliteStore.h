// The embedded store: an SQLite file, opened read-only and treated as untrusted.
#pragma once

#include "BlockArray.h"
#include "LevelContents.h"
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
// and sets it; without, such a store is refused. A file locked by a writer is waited for a
// while, unless `waitWhenBusy` is false. `identity`, if given, tells which file was opened.
KTO_STATUS openStoreDatabase(const std::string& path, sqlite::Database& db, bool* badIds = nullptr,
                             bool waitWhenBusy = true, FileIdentity* identity = nullptr);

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
    // Entries and attributes read ahead in this hold and given back since.
    std::size_t aheadGivenBack() const noexcept {
        return aheadEntries_.firstHeld() + aheadAttributes_.firstHeld();
    }

private:
    SqliteStore() = default;

    sqlite::Database db_;
    std::string path_;  // absolute: other connections read parts of wide levels
    FileIdentity file_; // the file db_ opened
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
    void forgetEntriesAhead() noexcept;
    // Read ahead within one hold: once a walk has searched below a good part of the store's
    // entries, all entries are read in one pass in id order, and later searches are answered
    // from them.
    std::weak_ptr<ReadHold> aheadHold_;
    std::size_t searchesInHold_ = 0;
    std::size_t aheadAfter_ = 0; // searches in the hold before reading ahead pays
    bool aheadDone_ = false;
    bool aheadUsable_ = false;
    // Which ids a hold's searches ask for. A walk over a store written parent first, as ours
    // are, asks in nearly increasing id order: then what lies below the ids it asked for lately
    // is not asked for again, and what was read ahead for it is given back while the walk goes
    // on, so the walk's rows and all it read ahead are not held at once. A search below that
    // mark is answered by the query; a walk that often steps back gives nothing back, and one
    // that often asks below the mark has all read again, to keep.
    class ForwardReads {
    public:
        // Notes a search for `id`; gives the id below which to give back now, or 0.
        std::uint32_t note(std::uint32_t id) noexcept;
        // Whether `id` lies below what was given back (so the query must answer).
        bool givenBack(EntryId id) noexcept;
        bool cameBackOften(std::size_t limit) const noexcept { return misses_ >= limit; }
        // From now on nothing is given back.
        void keepAll() noexcept {
            keepAll_ = true;
            givenBackBelow_ = 0;
        }

    private:
        static constexpr std::size_t kWindow = 1024;                // searches between give-backs
        static constexpr std::size_t kMostlyForward = kWindow / 16; // steps back a window allows
        std::uint32_t last_ = 0;
        std::uint32_t windowLowest_ = UINT32_MAX;
        std::size_t inWindow_ = 0;
        std::size_t stepsBack_ = 0;
        std::size_t misses_ = 0;
        std::uint32_t givenBackBelow_ = 0;
        bool keepAll_ = false;
    };
    ForwardReads childReads_;
    static constexpr std::size_t kFewMisses =
        64; // searches below the mark before all is read again
    void giveBackLevelsBelow(std::uint32_t mark);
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
    BlockArray<AheadEntry> aheadEntries_;  // by parent, then id
    BlockArray<std::uint32_t> levelStart_; // by parent id, when ids are dense; else empty
    // The names of all entries in id order, one byte a unit while every unit so far is below
    // 256 (as names mostly are), two bytes from the first that is not.
    class AheadNames {
    public:
        std::size_t size() const noexcept { return narrow_ ? bytes_.size() : units_.size(); }
        void append(std::u16string_view name);
        void appendAscii(std::string_view name);
        void copy(std::uint32_t offset, std::uint32_t length, std::u16string& out) const;
        void releaseBefore(std::size_t offset) noexcept;
        void clear() noexcept;

    private:
        bool narrow_ = true;
        BlockArray<char> bytes_;
        BlockArray<char16_t> units_;
    };
    AheadNames aheadNames_;
    // Where the names of every so many ids begin, in id order: (id, name offset).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nameMarks_;
    static constexpr std::size_t kNameMarkEvery = 4096;
    std::deque<std::u16string> aheadClasses_;
    sqlite::Statement largestId_;
    // The same for one attribute: once the walk has read it alone from enough entries, the
    // attribute of that name is read from all entries in one pass.
    bool readValuesAhead(std::u16string_view name);
    bool aheadValues(EntryId entry, EntryContents& out); // false: given back, ask the query
    void giveBackValuesBelow(std::uint32_t entry);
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
    ForwardReads valueReads_;
    std::size_t valuesFound_ = 0; // in aheadAttributes_, just past the last entry asked for
    static constexpr std::size_t kStepsOn = 8;
    BlockArray<AheadAttribute> aheadAttributes_; // in entry order
    BlockArray<ValueSpan> aheadValues_;
    BlockArray<std::uint8_t> aheadBytes_;
    sqlite::Statement allValuesOf_;
    sqlite::Statement allEntries_;
    // The contents of one wide level, read within one hold: once a fill has asked for the
    // contents of a few of its entries one by one, the rest come from passes over the
    // attributes of the level's id range, in parts read side by side (LevelContents.h).
    void noteWideLevel(const std::vector<EntryRow>& level);
    bool levelContents(EntryId entry, EntryContents& out);
    enum class LevelRead { None, Counting, Read, Failed };
    LevelRead levelRead_ = LevelRead::None;
    std::vector<EntryId> levelIds_; // the wide level's entries, in id order
    std::size_t levelReads_ = 0;
    // The entries levelIds_[first, first + count): read here, or on a connection of its own.
    struct LevelSlice {
        std::size_t first = 0;
        std::size_t count = 0;
        LevelPart part;
        bool ready = false;
        std::unique_ptr<LevelPartRead> reading;
    };
    std::vector<LevelSlice> levelSlices_; // after levelIds_, which their reads look at
    LevelReader levelReader_;
    std::atomic<std::uint64_t> levelBytes_{0}; // the level's value bytes, in all its parts
    void startLevelRead();
    bool readSlice(LevelSlice& slice);
    void noteDamagedOfPart(const LevelPart& part);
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
