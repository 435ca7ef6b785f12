// The shared store: a PostgreSQL schema read over libpq, from a primary or a hot standby.
#pragma once

#include "StoreBackend.h"
#include "postgres/PgConnection.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kto {

// Whether `schema` on the connection is a store of the known version: KTO_E_NOT_STORE when a
// table is missing or not a table, KTO_E_SCHEMA_VERSION for another or no version.
KTO_STATUS validateStore(pg::Connection& conn, const std::string& schema);

// How much one statement of a walk reads. A store reads with the defaults; the environment
// variable KTO_PG_READ_LIMITS ("parents=N,rows=N,ids=N,fetch=N", each optional) lowers them, so
// that a test's small store has levels wider than every batch.
struct PgReadLimits {
    std::size_t parents = 512; // parents whose children one statement reads
    std::size_t rows = 20'000; // rows one statement brings, besides the one telling more follow
    std::size_t ids = 20'000;  // entries whose attributes one statement reads
    int fetch = 20'000;        // rows a FETCH of a whole read brings
};
// The defaults, lowered as `setting` says; a value that is not a number from 1 up is ignored.
PgReadLimits readLimits(const char* setting);

class PgStore final : public StoreBackend, public std::enable_shared_from_this<PgStore> {
public:
    // `conninfo` is the location after "postgresql:". The store is the first schema of the
    // connection's search_path, or "kto" when nothing sets one.
    static KTO_STATUS open(const std::string& conninfo, std::shared_ptr<StoreBackend>& out);
    ~PgStore() override;

    KTO_STATUS resolve(std::u16string_view dn, EntryId& id) override;
    KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out) override;
    KTO_STATUS contents(EntryId entry, EntryContents& out) override;
    KTO_STATUS search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) override;
    // A hold is one REPEATABLE READ READ ONLY transaction: everything read inside it comes from
    // one snapshot, and only inside it are rows read ahead. After a failure inside a hold every
    // read of that hold fails, so no caller mixes what it read before with what it did not get.
    KTO_STATUS holdReads(std::shared_ptr<ReadHold>& hold) override;

private:
    class Transaction;
    PgStore() = default;
    void endHold();

    // The entries one read brought: the children of several parents, the parents in the order a
    // walk meets them and each one's children by id, so the entries a depth-first walk meets
    // next are the ones after the last it met.
    struct Group {
        struct Span {
            std::size_t begin = 0;
            std::size_t end = 0;
            std::size_t cursor = 0; // where the last name was found: walks go in order
        };
        std::vector<EntryId> ids;
        std::u16string names;                // every name, one after the other
        std::vector<std::uint32_t> namesEnd; // where each ends in `names`
        std::u16string_view name(std::size_t i) const {
            const std::uint32_t begin = i == 0 ? 0 : namesEnd[i - 1];
            return std::u16string_view(names).substr(begin, namesEnd[i] - begin);
        }
        std::unordered_map<EntryId, Span> parents;
        std::unordered_map<EntryId, std::uint32_t> indexOf; // where each id is in `ids`
        std::vector<bool> childrenRead; // by index: whose children have been read
        std::vector<bool> contentsRead; // by index: whose attributes have been read
    };

    KTO_STATUS fail(KTO_STATUS status);
    // Runs a prepared read. A result of more rows than a batch and the one after it fails: no
    // statement's work may grow with the store.
    KTO_STATUS runRead(const char* statement, const std::vector<const char*>& parameters,
                       pg::Result& out);
    KTO_STATUS childId(EntryId parent, std::u16string_view name, EntryId& id);
    // Reads the children of the first of `parents` whole, and of as many of the others as the
    // statement's rows bring whole; `read` gets those, in the order of `parents`.
    KTO_STATUS readChildren(const std::vector<EntryId>& parents, std::vector<EntryId>& read);
    // The children of `parent` after the child `after`, appended to `out` a batch at a time.
    KTO_STATUS readLevel(EntryId parent, EntryId after, std::vector<EntryRow>& out);
    // Attributes and values of the entries one read brought, kept flat: an entry's part is copied
    // out when asked, so no entry costs allocations of its own.
    struct ContentsBatch {
        std::vector<EntryId> entries;              // the ids read, ascending
        std::vector<std::uint32_t> firstAttribute; // per entry, and one past the last
        std::vector<AttributeRecord> attributes;   // firstValue counts from the batch's values
        std::vector<ValueSpan> values;             // offsets count from the batch's bytes
        std::vector<std::uint8_t> bytes;
        // While the batch is made: each attribute's order, and where the last value went.
        std::vector<std::int32_t> seqs;
        std::size_t entryAt = 0;
        std::size_t attributeAt = 0;

        // Copies entry `i`'s attributes and values into `out`.
        void copyOut(std::size_t i, EntryContents& out) const;
        // Starts entry `id`, after those before it: the attributes added next are its own.
        void begin(EntryId id);
        // Adds the attribute of a row of the attribute statements (entry, seq, name, type,
        // flag) to the entry begun last.
        void addAttribute(const PGresult* rows, int row);
        // Adds the value of a row of the value statements (entry, attr_seq, seq, bytes) to its
        // attribute. Values come in key order, after their entries' attributes.
        void addValue(const PGresult* rows, int row);
        // Closes the batch after its last entry.
        void finish();
    };
    // Reads the attributes of the first of `ids` whole, and of as many of the others as the
    // statements' rows bring whole: those are the batch's entries.
    KTO_STATUS readContents(const std::vector<EntryId>& ids, std::unique_ptr<ContentsBatch>& out);
    // Adds the attributes and values of `entry`, begun last in the batch, a batch at a time.
    KTO_STATUS readEntryContents(EntryId entry, ContentsBatch& batch);
    // The group holding the children of `parent`, and their span in it.
    std::shared_ptr<Group> groupOf(EntryId parent, Group::Span*& span);
    // The group that delivered `entry`, and where in it.
    std::shared_ptr<Group> groupDelivering(EntryId entry, std::size_t& index);
    void dropReadAhead();

    // Once a walk has searched below a good part of the store inside one hold, every entry,
    // attribute and value is read in one pass (the three tables side by side, on sessions that
    // share the hold's snapshot), and the rest of the hold is answered from that: a few large
    // reads where the walk would have made thousands of small ones.
    struct AllEntries;
    struct AllContents;
    // Whether the hold's walk has now asked `asked` times what reading the store whole answers.
    KTO_STATUS readWholeNow(std::size_t asked, bool& now);
    KTO_STATUS readWhole();
    struct WholeValues;
    static KTO_STATUS readEntriesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                                    AllEntries& all, bool& fits);
    static KTO_STATUS readAttributesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                                       AllContents& all);
    static KTO_STATUS readValuesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                                   WholeValues& all);

    pg::ConnectionParameters parameters_; // as opened, with the timeouts
    PgReadLimits limits_;
    pg::Connection conn_;
    int holds_ = 0; // 1 while a hold lives
    std::weak_ptr<ReadHold> hold_;
    KTO_STATUS holdStatus_ = KTO_OK;
    std::string lockTables_;
    std::string lockContentsNow_;
    std::string allEntriesSql_;
    std::string allAttributesSql_;
    std::string allValuesSql_;

    // Read ahead within the outermost hold, dropped when it ends: a store swapped in by an
    // import has other ids, so nothing read in one snapshot answers in another.
    std::vector<std::shared_ptr<Group>> recentGroups_; // most recently used last
    std::unordered_map<EntryId, std::vector<EntryRow>> childrenAhead_;
    std::vector<std::unique_ptr<ContentsBatch>> contentsAhead_; // newest last
    std::size_t contentsAheadEntries_ = 0;
    std::size_t aheadEntries_ = 0;                         // read ahead and not yet asked for
    std::unordered_map<std::u16string, EntryId> resolved_; // DNs of levels searched, this hold
    std::size_t resolvedUnits_ = 0;
    std::size_t searchesInHold_ = 0;
    std::size_t wholeAfter_ = 0; // asks in a hold before reading whole pays; 0 until known
    bool entriesTried_ = false;  // whether this hold has read, or tried to read, the store whole
    std::unique_ptr<AllEntries> allEntries_;
    std::unique_ptr<AllContents> allContents_;
};

} // namespace kto
