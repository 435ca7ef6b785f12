#include "postgres/PgStore.h"

#include "KtoText.h"
#include "ResolveByNames.h"
#include "SqliteStore.h"
#include "postgres/PgSchema.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

namespace kto {
namespace {

// The entries read ahead and not yet asked for beyond which all of it is dropped.
constexpr std::size_t kMaxAheadEntries = 200'000;
constexpr std::size_t kRecentGroups = 64;
constexpr std::size_t kMaxContentsAhead = 100'000; // entries; the oldest batches go first
constexpr std::size_t kMaxResolvedUnits = 8 << 20;
// Reading the store whole costs a pass over its tables: it pays once a walk has searched below
// a thirty-second of the entries (and at least a thousand) inside one hold.
constexpr std::size_t kFewReads = 1024;
constexpr std::int64_t kWholeFraction = 32;
// Value bytes beyond which a store is not read whole: its entries are then read as before.
constexpr std::size_t kMaxWholeBytes = std::size_t{512} << 20;

// An int8[] parameter in its text form.
std::string idArray(const std::vector<EntryId>& ids) {
    std::string text = "{";
    for (const EntryId id : ids) {
        if (text.size() > 1) {
            text.push_back(',');
        }
        text += std::to_string(id);
    }
    text.push_back('}');
    return text;
}

std::u16string textAt(const PGresult* result, int row, int column) {
    return toUtf16(pg::bytesAt(result, row, column));
}

// A row of the entry statements' columns: parent, id, name, class, tag, key.
EntryRow entryAt(const PGresult* result, int row) {
    EntryRow entry;
    entry.id = pg::int64At(result, row, 1);
    entry.name = textAt(result, row, 2);
    entry.className = textAt(result, row, 3);
    entry.tag = static_cast<std::uint32_t>(pg::int64At(result, row, 4));
    entry.key = static_cast<std::uint64_t>(pg::int64At(result, row, 5));
    return entry;
}

void appendUtf16(std::u16string& out, std::string_view utf8) {
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out += toUtf16(utf8);
            return;
        }
    }
    out.append(utf8.begin(), utf8.end());
}

// Texts that repeat (class names, attribute names), kept once each by their UTF-8 form.
class TextTable {
public:
    explicit TextTable(std::vector<std::u16string>& texts) : texts_(texts) {}
    std::uint32_t indexOf(std::string_view utf8) {
        if (const auto known = index_.find(utf8); known != index_.end()) {
            return known->second;
        }
        keys_.emplace_back(utf8);
        texts_.push_back(toUtf16(utf8));
        const auto index = static_cast<std::uint32_t>(texts_.size() - 1);
        index_.emplace(keys_.back(), index);
        return index;
    }

private:
    std::vector<std::u16string>& texts_;
    std::deque<std::string> keys_; // what index_'s keys view
    std::unordered_map<std::string_view, std::uint32_t> index_;
};

} // namespace

PgReadLimits readLimits(const char* setting) {
    PgReadLimits limits;
    std::string_view rest = setting ? setting : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(", ");
        const std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = item.substr(0, equals);
        const std::string_view digits = item.substr(equals + 1);
        std::size_t value = 0;
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        for (const char digit : digits) {
            value = value * 10 + static_cast<std::size_t>(digit - '0');
        }
        if (value == 0) {
            continue;
        }
        if (key == "parents") {
            limits.parents = std::min(limits.parents, value);
        } else if (key == "rows") {
            limits.rows = std::min(limits.rows, value);
        } else if (key == "ids") {
            limits.ids = std::min(limits.ids, value);
        } else if (key == "fetch") {
            limits.fetch = std::min(limits.fetch, static_cast<int>(value));
        }
    }
    return limits;
}

// Every entry of the store, by parent and then id, as the level query gives each level.
struct PgStore::AllEntries {
    struct Row {
        EntryId parent;
        EntryId id;
        std::uint32_t nameOffset; // into names
        std::uint32_t nameLength;
        std::uint32_t classIndex; // into classes
        std::uint32_t tag;
        std::uint64_t key;
    };
    std::vector<Row> rows;
    std::vector<std::uint32_t> levelStart; // by parent id, when ids are dense; else empty
    std::u16string names;
    std::vector<std::u16string> classes;

    void children(EntryId parent, std::vector<EntryRow>& out) const {
        auto at = rows.end();
        if (!levelStart.empty()) {
            if (parent >= 0 && static_cast<std::uint64_t>(parent) + 1 < levelStart.size()) {
                at = rows.begin() + levelStart[static_cast<std::size_t>(parent)];
            }
        } else {
            at = std::lower_bound(rows.begin(), rows.end(), parent,
                                  [](const Row& row, EntryId id) { return row.parent < id; });
        }
        for (; at != rows.end() && at->parent == parent; ++at) {
            EntryRow row;
            row.id = at->id;
            row.name.assign(names, at->nameOffset, at->nameLength);
            row.className = classes[at->classIndex];
            row.tag = at->tag;
            row.key = at->key;
            out.push_back(std::move(row));
        }
    }
};

// Every attribute of the store with its values, by entry and then order, as the contents query
// gives an entry's.
struct PgStore::AllContents {
    struct Attribute {
        EntryId entry;
        std::int32_t seq;
        std::uint32_t nameIndex; // into names
        std::uint16_t type;
        std::uint16_t flag;
        std::uint32_t firstValue; // into values
        std::uint32_t valueCount;
    };
    std::vector<Attribute> attributes;
    std::vector<ValueSpan> values; // offsets into bytes
    std::vector<std::uint8_t> bytes;
    std::vector<std::u16string> names;

    void copyOut(EntryId entry, EntryContents& out) const {
        copyEntryContents(
            entry, attributes,
            [this](const Attribute& attribute) -> const std::u16string& {
                return names[attribute.nameIndex];
            },
            values, bytes, out);
    }
};

PgStore::~PgStore() = default;

KTO_STATUS validateStore(pg::Connection& conn, const std::string& schema) {
    pg::Result tables;
    const std::string names = "{meta,entries,attributes,attribute_values}";
    KTO_STATUS status =
        conn.query("SELECT count(*) FROM pg_catalog.pg_class c"
                   " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                   " WHERE n.nspname = $1 AND c.relkind = 'r' AND c.relname = ANY($2::text[])",
                   {schema.c_str(), names.c_str()}, tables);
    if (status != KTO_OK) {
        return status;
    }
    if (PQntuples(tables.get()) != 1 || std::string_view(PQgetvalue(tables.get(), 0, 0)) != "4") {
        return KTO_E_NOT_STORE;
    }
    pg::Result version;
    status = conn.query("SELECT value FROM " + conn.quoteIdentifier(schema) +
                            ".meta WHERE key = 'schema_version'",
                        {}, version);
    if (status != KTO_OK) {
        return status;
    }
    if (PQntuples(version.get()) != 1 ||
        std::string_view(PQgetvalue(version.get(), 0, 0)) != std::to_string(pgschema::kVersion)) {
        return KTO_E_SCHEMA_VERSION;
    }
    return KTO_OK;
}

KTO_STATUS PgStore::open(const std::string& conninfo, std::shared_ptr<StoreBackend>& out) {
    pg::ConnectionParameters parameters;
    if (const KTO_STATUS status = pg::parseLocation(conninfo, parameters); status != KTO_OK) {
        return status;
    }
    std::shared_ptr<PgStore> store(new PgStore());
    pg::Connection& conn = store->conn_;
    store->parameters_ = pg::withTimeouts(std::move(parameters));
    store->limits_ = readLimits(std::getenv("KTO_PG_READ_LIMITS"));
    if (const KTO_STATUS status = conn.open(store->parameters_); status != KTO_OK) {
        return status;
    }
    std::string schema;
    KTO_STATUS status = pg::storeSchema(conn, schema);
    if (status != KTO_OK) {
        return status;
    }
    if (status = validateStore(conn, schema); status != KTO_OK) {
        return status;
    }
    const std::string s = conn.quoteIdentifier(schema);
    const std::string entryColumns = "SELECT parent, id, name, class, tag, key FROM " + s;
    const std::string attributeColumns = "SELECT entry, seq, name, type, flag FROM " + s;
    const std::string valueColumns = "SELECT entry, attr_seq, seq, bytes FROM " + s;
    // Every read is bounded by its LIMIT and walks an index in its order, so the server stops
    // once it has the rows: no statement's work grows with the width of a level.
    const std::tuple<const char*, std::string, int> statements[] = {
        {"kto_child", "SELECT id FROM " + s + ".entries WHERE parent = $1::int8 AND name = $2", 2},
        // The btree takes the ids in ascending order, so the rows come by parent id, then id.
        {"kto_children",
         entryColumns +
             ".entries WHERE parent = ANY($1::int8[]) ORDER BY parent, id LIMIT $2::int8",
         2},
        // The rest of one level, after the child given.
        {"kto_level",
         entryColumns + ".entries WHERE parent = $1::int8 AND id > $2::int8" +
             " ORDER BY parent, id LIMIT $3::int8",
         3},
        // An entry's attributes and values come in key order, read apart so that each read
        // is one walk along its index.
        {"kto_attributes",
         attributeColumns + ".attributes WHERE entry = ANY($1::int8[]) ORDER BY entry, seq" +
             " LIMIT $2::int8",
         2},
        {"kto_values",
         valueColumns + ".attribute_values WHERE entry = ANY($1::int8[])" +
             " ORDER BY entry, attr_seq, seq LIMIT $2::int8",
         2},
        // The rest of one entry's attributes, and of its values, after the one given.
        {"kto_entry_attributes",
         attributeColumns + ".attributes WHERE entry = $1::int8 AND seq > $2::int4" +
             " ORDER BY entry, seq LIMIT $3::int8",
         3},
        {"kto_entry_values",
         valueColumns + ".attribute_values WHERE entry = $1::int8" +
             " AND (entry, attr_seq, seq) > ($1::int8, $2::int4, $3::int4)" +
             " ORDER BY entry, attr_seq, seq LIMIT $4::int8",
         4},
        {"kto_largest", "SELECT max(id) FROM " + s + ".entries", 0},
    };
    for (const auto& [name, sql, count] : statements) {
        if (status = conn.prepare(name, sql, count); status != KTO_OK) {
            return status;
        }
    }
    // Read whole, each table in the order it lies in: the rows are put in order here.
    store->allEntriesSql_ = "SELECT id, parent, name, class, tag, key FROM " + s + ".entries";
    store->allAttributesSql_ = "SELECT entry, seq, name, type, flag FROM " + s + ".attributes";
    store->allValuesSql_ = "SELECT entry, attr_seq, seq, bytes FROM " + s + ".attribute_values";
    store->lockContentsNow_ =
        "LOCK TABLE " + s + ".attributes, " + s + ".attribute_values IN ACCESS SHARE MODE NOWAIT";
    store->lockTables_ = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; LOCK TABLE " + s +
                         ".meta, " + s + ".entries, " + s + ".attributes, " + s +
                         ".attribute_values IN ACCESS SHARE MODE";
    out = std::move(store);
    return KTO_OK;
}

KTO_STATUS PgStore::fail(KTO_STATUS status) {
    if (holds_ > 0 && holdStatus_ == KTO_OK) {
        holdStatus_ = status;
    }
    return status;
}

KTO_STATUS PgStore::runRead(const char* statement, const std::vector<const char*>& parameters,
                            pg::Result& out) {
    if (const KTO_STATUS status = conn_.run(statement, parameters, out); status != KTO_OK) {
        return fail(status);
    }
    if (static_cast<std::size_t>(PQntuples(out.get())) > limits_.rows + 1) {
        return fail(KTO_E_INTERNAL);
    }
    return KTO_OK;
}

// The read transaction; whoever holds the last copy ends it.
class PgStore::Transaction final : public ReadHold {
public:
    explicit Transaction(std::shared_ptr<PgStore> store) : store_(std::move(store)) {}
    ~Transaction() override { store_->endHold(); }

private:
    std::shared_ptr<PgStore> store_;
};

KTO_STATUS PgStore::holdReads(std::shared_ptr<ReadHold>& hold) {
    if (std::shared_ptr<ReadHold> held = hold_.lock()) {
        hold = std::move(held);
        return KTO_OK;
    }
    // The tables are locked before the first query takes the snapshot: a store swapped in
    // meanwhile is then read whole, and never its tables with an older snapshot.
    if (const KTO_STATUS status = conn_.exec(lockTables_.c_str()); status != KTO_OK) {
        if (conn_.isOpen()) {
            conn_.exec("ROLLBACK");
        }
        return status;
    }
    holds_ = 1;
    holdStatus_ = KTO_OK;
    auto transaction = std::make_shared<Transaction>(shared_from_this());
    hold_ = transaction;
    hold = std::move(transaction);
    return KTO_OK;
}

void PgStore::endHold() {
    if (conn_.isOpen()) {
        conn_.exec("COMMIT");
    }
    holds_ = 0;
    holdStatus_ = KTO_OK;
    dropReadAhead();
    resolved_.clear();
    resolvedUnits_ = 0;
    searchesInHold_ = 0;
    wholeAfter_ = 0;
    entriesTried_ = false;
    allEntries_.reset();
    allContents_.reset();
}

void PgStore::dropReadAhead() {
    recentGroups_.clear();
    childrenAhead_.clear();
    contentsAhead_.clear();
    contentsAheadEntries_ = 0;
    aheadEntries_ = 0;
}

KTO_STATUS PgStore::childId(EntryId parent, std::u16string_view name, EntryId& id) {
    const std::string parentText = std::to_string(parent);
    const std::string nameText = toUtf8(name);
    pg::Result result;
    if (const KTO_STATUS status =
            conn_.run("kto_child", {parentText.c_str(), nameText.c_str()}, result);
        status != KTO_OK) {
        return fail(status);
    }
    if (PQntuples(result.get()) != 1) {
        return KTO_E_NO_ENTRY;
    }
    id = pg::int64At(result.get(), 0, 0);
    return KTO_OK;
}

std::shared_ptr<PgStore::Group> PgStore::groupOf(EntryId parent, Group::Span*& span) {
    for (auto group = recentGroups_.rbegin(); group != recentGroups_.rend(); ++group) {
        if (const auto found = (*group)->parents.find(parent); found != (*group)->parents.end()) {
            span = &found->second;
            // Most recently used last: the groups on a walk's path stay while it goes deeper.
            std::shared_ptr<Group> used = *group;
            recentGroups_.erase(std::next(group).base());
            recentGroups_.push_back(used);
            return used;
        }
    }
    return nullptr;
}

std::shared_ptr<PgStore::Group> PgStore::groupDelivering(EntryId entry, std::size_t& index) {
    for (auto group = recentGroups_.rbegin(); group != recentGroups_.rend(); ++group) {
        if (const auto found = (*group)->indexOf.find(entry); found != (*group)->indexOf.end()) {
            index = found->second;
            std::shared_ptr<Group> used = *group;
            recentGroups_.erase(std::next(group).base());
            recentGroups_.push_back(used);
            return used;
        }
    }
    return nullptr;
}

KTO_STATUS PgStore::readWholeNow(std::size_t asked, bool& now) {
    now = false;
    if (asked < kFewReads) {
        return KTO_OK;
    }
    if (wholeAfter_ == 0) {
        pg::Result result;
        if (const KTO_STATUS status = conn_.run("kto_largest", {}, result); status != KTO_OK) {
            return fail(status);
        }
        const std::int64_t largest =
            PQntuples(result.get()) == 1 ? pg::int64At(result.get(), 0, 0) : 0;
        wholeAfter_ =
            std::max(kFewReads,
                     static_cast<std::size_t>(std::max<std::int64_t>(largest, 0) / kWholeFraction));
    }
    now = asked >= wholeAfter_;
    return KTO_OK;
}

// The values of the store as their table gives them, before they are put in order.
struct PgStore::WholeValues {
    struct Value {
        EntryId entry;
        std::int32_t attributeSeq;
        std::int32_t seq;
        ValueSpan span;
    };
    std::vector<Value> values;
    std::vector<std::uint8_t> bytes;
    bool fits = true;
};

KTO_STATUS PgStore::readEntriesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                                  AllEntries& all, bool& fits) {
    TextTable classes(all.classes);
    fits = true;
    return conn.readInBatches(sql, batchRows, [&](const PGresult* rows) {
        const int count = PQntuples(rows);
        for (int row = 0; row < count; ++row) {
            const std::size_t nameOffset = all.names.size();
            appendUtf16(all.names, pg::bytesAt(rows, row, 2));
            if (all.names.size() > UINT32_MAX) {
                fits = false;
                return false;
            }
            all.rows.push_back({pg::int64At(rows, row, 1), pg::int64At(rows, row, 0),
                                static_cast<std::uint32_t>(nameOffset),
                                static_cast<std::uint32_t>(all.names.size() - nameOffset),
                                classes.indexOf(pg::bytesAt(rows, row, 3)),
                                static_cast<std::uint32_t>(pg::int64At(rows, row, 4)),
                                static_cast<std::uint64_t>(pg::int64At(rows, row, 5))});
        }
        return true;
    });
}

KTO_STATUS PgStore::readAttributesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                                     AllContents& all) {
    TextTable names(all.names);
    return conn.readInBatches(sql, batchRows, [&](const PGresult* rows) {
        const int count = PQntuples(rows);
        for (int row = 0; row < count; ++row) {
            all.attributes.push_back({pg::int64At(rows, row, 0), pg::int32At(rows, row, 1),
                                      names.indexOf(pg::bytesAt(rows, row, 2)),
                                      static_cast<std::uint16_t>(pg::int32At(rows, row, 3)),
                                      static_cast<std::uint16_t>(pg::int32At(rows, row, 4)), 0, 0});
        }
        return true;
    });
}

KTO_STATUS PgStore::readValuesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                                 WholeValues& all) {
    all.fits = true;
    return conn.readInBatches(sql, batchRows, [&](const PGresult* rows) {
        const int count = PQntuples(rows);
        for (int row = 0; row < count; ++row) {
            const std::string_view bytes = pg::bytesAt(rows, row, 3);
            if (all.bytes.size() + bytes.size() > kMaxWholeBytes) {
                all.fits = false;
                return false;
            }
            all.values.push_back({pg::int64At(rows, row, 0),
                                  pg::int32At(rows, row, 1),
                                  pg::int32At(rows, row, 2),
                                  {static_cast<std::uint32_t>(all.bytes.size()),
                                   static_cast<std::uint32_t>(bytes.size())}});
            all.bytes.insert(all.bytes.end(), bytes.begin(), bytes.end());
        }
        return true;
    });
}

namespace {

// Threads that are joined however the scope that started them ends.
class Joining {
public:
    Joining() = default;
    Joining(const Joining&) = delete;
    Joining& operator=(const Joining&) = delete;
    ~Joining() {
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    // Runs `work` on a thread of its own, or not at all when no thread can be had.
    template <typename Work> void start(Work&& work) {
        try {
            threads_.emplace_back(std::forward<Work>(work));
        } catch (const std::system_error&) {
        }
    }

private:
    std::vector<std::thread> threads_;
};

// Runs `read` on a session of its own, connected as `parameters` say, that reads the snapshot
// another session exported and holds the tables as `lock` says (without waiting: a lock that
// is not granted at once fails it). A failure of any kind is its status only.
template <typename Read>
KTO_STATUS onSnapshot(const pg::ConnectionParameters& parameters, const std::string& snapshot,
                      const std::string& lock, Read&& read) noexcept {
    try {
        pg::Connection conn;
        if (const KTO_STATUS status = conn.open(parameters); status != KTO_OK) {
            return status;
        }
        const std::string quoted = conn.quoteLiteral(snapshot);
        if (quoted.empty()) {
            return KTO_E_INTERNAL;
        }
        const std::string setup = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;"
                                  " SET TRANSACTION SNAPSHOT " +
                                  quoted + "; " + lock;
        if (const KTO_STATUS status = conn.exec(setup.c_str()); status != KTO_OK) {
            return status;
        }
        return read(conn);
    } catch (...) {
        return KTO_E_INTERNAL;
    }
}

} // namespace

KTO_STATUS PgStore::readWhole() {
    entriesTried_ = true;
    // The server reads one table at a time for a session, and is what a whole read waits for:
    // two more sessions on the hold's snapshot read the attributes and the values meanwhile. A
    // part they cannot read is read here after the entries.
    pg::Result exported;
    if (const KTO_STATUS status =
            conn_.query("SELECT pg_catalog.pg_export_snapshot()", {}, exported);
        status != KTO_OK) {
        return fail(status);
    }
    if (PQntuples(exported.get()) != 1) {
        return fail(KTO_E_INTERNAL);
    }
    const std::string snapshot = PQgetvalue(exported.get(), 0, 0);
    const pg::ConnectionParameters sameServer = conn_.sameServer(parameters_);
    auto entries = std::make_unique<AllEntries>();
    auto contents = std::make_unique<AllContents>();
    WholeValues values;
    KTO_STATUS attributesRead = KTO_E_UNREACHABLE;
    KTO_STATUS valuesRead = KTO_E_UNREACHABLE;
    KTO_STATUS entriesRead = KTO_OK;
    bool entriesFit = true;
    {
        Joining helpers;
        helpers.start([&] {
            attributesRead =
                onSnapshot(sameServer, snapshot, lockContentsNow_, [&](pg::Connection& conn) {
                    return readAttributesOn(conn, allAttributesSql_, limits_.fetch, *contents);
                });
        });
        helpers.start([&] {
            valuesRead =
                onSnapshot(sameServer, snapshot, lockContentsNow_, [&](pg::Connection& conn) {
                    return readValuesOn(conn, allValuesSql_, limits_.fetch, values);
                });
        });
        entriesRead = readEntriesOn(conn_, allEntriesSql_, limits_.fetch, *entries, entriesFit);
    }
    if (entriesRead != KTO_OK) {
        return fail(entriesRead);
    }
    if (attributesRead != KTO_OK) {
        contents = std::make_unique<AllContents>();
        if (const KTO_STATUS status =
                readAttributesOn(conn_, allAttributesSql_, limits_.fetch, *contents);
            status != KTO_OK) {
            return fail(status);
        }
    }
    if (valuesRead != KTO_OK) {
        values = WholeValues();
        if (const KTO_STATUS status = readValuesOn(conn_, allValuesSql_, limits_.fetch, values);
            status != KTO_OK) {
            return fail(status);
        }
    }
    // A store too large to hold whole is read level by level, with the contents of each, as
    // before.
    if (!entriesFit || !values.fits) {
        return KTO_OK;
    }

    std::vector<AllEntries::Row>& rows = entries->rows;
    std::sort(rows.begin(), rows.end(), [](const AllEntries::Row& a, const AllEntries::Row& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.id < b.id;
    });
    // Ids are dense in a store its writer made: then where each level starts is looked up.
    const EntryId largest = rows.empty() ? 0 : rows.back().parent;
    if (largest >= 0 && static_cast<std::uint64_t>(largest) < 4 * rows.size() + 1024) {
        entries->levelStart.assign(static_cast<std::size_t>(largest) + 2, 0);
        std::size_t at = 0;
        for (EntryId parent = 0; parent <= largest + 1; ++parent) {
            while (at < rows.size() && rows[at].parent < parent) {
                ++at;
            }
            entries->levelStart[static_cast<std::size_t>(parent)] = static_cast<std::uint32_t>(at);
        }
    }

    // Tables lie in the order they were written, which is mostly key order already.
    using Attribute = AllContents::Attribute;
    using Value = WholeValues::Value;
    const auto attributeOrder = [](const Attribute& a, const Attribute& b) {
        return a.entry != b.entry ? a.entry < b.entry : a.seq < b.seq;
    };
    if (!std::is_sorted(contents->attributes.begin(), contents->attributes.end(), attributeOrder)) {
        std::sort(contents->attributes.begin(), contents->attributes.end(), attributeOrder);
    }
    const auto valueOrder = [](const Value& a, const Value& b) {
        return std::tie(a.entry, a.attributeSeq, a.seq) < std::tie(b.entry, b.attributeSeq, b.seq);
    };
    if (!std::is_sorted(values.values.begin(), values.values.end(), valueOrder)) {
        std::sort(values.values.begin(), values.values.end(), valueOrder);
    }
    // As the contents query joins them: each attribute's values in order, and no value of an
    // attribute that is not there.
    contents->bytes = std::move(values.bytes);
    contents->values.reserve(values.values.size());
    std::size_t v = 0;
    for (Attribute& attribute : contents->attributes) {
        const auto before = [&](const Value& value) {
            return std::tie(value.entry, value.attributeSeq) <
                   std::tie(attribute.entry, attribute.seq);
        };
        while (v < values.values.size() && before(values.values[v])) {
            ++v;
        }
        attribute.firstValue = static_cast<std::uint32_t>(contents->values.size());
        for (; v < values.values.size() && values.values[v].entry == attribute.entry &&
               values.values[v].attributeSeq == attribute.seq;
             ++v) {
            contents->values.push_back(values.values[v].span);
        }
        attribute.valueCount =
            static_cast<std::uint32_t>(contents->values.size()) - attribute.firstValue;
    }

    allEntries_ = std::move(entries);
    allContents_ = std::move(contents);
    dropReadAhead();
    return KTO_OK;
}

KTO_STATUS PgStore::resolve(std::u16string_view dn, EntryId& id) {
    if (holdStatus_ != KTO_OK) {
        return holdStatus_;
    }
    if (dn.empty()) {
        id = kRootId;
        return KTO_OK;
    }
    std::vector<std::u16string> names;
    if (holds_ > 0) {
        if (const auto found = resolved_.find(std::u16string(dn)); found != resolved_.end()) {
            id = found->second;
            return KTO_OK;
        }
        // A walk searches below an entry of the level it just read: find the name there.
        const std::size_t separator = lastSeparator(dn);
        EntryId parent = kRootId;
        bool parentKnown = separator == std::u16string_view::npos;
        if (!parentKnown) {
            if (const auto found = resolved_.find(std::u16string(dn.substr(0, separator)));
                found != resolved_.end()) {
                parent = found->second;
                parentKnown = true;
            }
        }
        const std::u16string_view last =
            separator == std::u16string_view::npos ? dn : dn.substr(separator + 1);
        if (parentKnown && splitDn(last, names) && names.size() == 1) {
            Group::Span* span = nullptr;
            if (const std::shared_ptr<Group> group = groupOf(parent, span)) {
                const std::size_t count = span->end - span->begin;
                for (std::size_t step = 0; step < count; ++step) {
                    const std::size_t i = span->begin + (span->cursor - span->begin + step) % count;
                    if (group->name(i) == names.front()) {
                        span->cursor = i;
                        id = group->ids[i];
                        return KTO_OK;
                    }
                }
            }
            return childId(parent, names.front(), id);
        }
    }
    return resolveByNames(dn, id, [this](EntryId parent, std::u16string_view name, EntryId& child) {
        return childId(parent, name, child);
    });
}

KTO_STATUS PgStore::search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) {
    if (const KTO_STATUS status = resolve(dn, id); status != KTO_OK) {
        out.clear();
        return status;
    }
    const KTO_STATUS status = children(id, out);
    if (status == KTO_OK && holds_ > 0 && !out.empty() && !dn.empty()) {
        if (resolvedUnits_ + dn.size() > kMaxResolvedUnits) {
            resolved_.clear();
            resolvedUnits_ = 0;
        }
        if (resolved_.emplace(dn, id).second) {
            resolvedUnits_ += dn.size();
        }
    }
    return status;
}

void PgStore::ContentsBatch::copyOut(std::size_t i, EntryContents& out) const {
    out.clear();
    const std::uint32_t first = firstAttribute[i];
    const std::uint32_t last = firstAttribute[i + 1];
    if (first == last) {
        return;
    }
    const std::uint32_t firstValue = attributes[first].firstValue;
    const std::uint32_t endValue =
        attributes[last - 1].firstValue + attributes[last - 1].valueCount;
    const std::uint32_t firstByte = firstValue < values.size() ? values[firstValue].offset : 0;
    out.attributes.assign(attributes.begin() + first, attributes.begin() + last);
    for (AttributeRecord& record : out.attributes) {
        record.firstValue -= firstValue;
    }
    out.values.assign(values.begin() + firstValue, values.begin() + endValue);
    for (ValueSpan& span : out.values) {
        span.offset -= firstByte;
    }
    if (endValue > firstValue) {
        const ValueSpan& end = values[endValue - 1];
        out.bytes.assign(bytes.begin() + firstByte, bytes.begin() + end.offset + end.length);
    }
}

void PgStore::ContentsBatch::begin(EntryId id) {
    entries.push_back(id);
    firstAttribute.push_back(static_cast<std::uint32_t>(attributes.size()));
}

void PgStore::ContentsBatch::addAttribute(const PGresult* rows, int row) {
    AttributeRecord record;
    record.attribute.name = textAt(rows, row, 2);
    record.attribute.type = static_cast<std::uint16_t>(pg::int32At(rows, row, 3));
    record.attribute.flagWord = static_cast<std::uint16_t>(pg::int32At(rows, row, 4));
    attributes.push_back(std::move(record));
    seqs.push_back(pg::int32At(rows, row, 1));
}

void PgStore::ContentsBatch::addValue(const PGresult* rows, int row) {
    const EntryId entry = pg::int64At(rows, row, 0);
    const std::int32_t attributeSeq = pg::int32At(rows, row, 1);
    while (entryAt < entries.size() && entries[entryAt] < entry) {
        ++entryAt;
    }
    if (entryAt == entries.size() || entries[entryAt] != entry) {
        return; // a value of no entry asked for
    }
    const std::size_t end =
        entryAt + 1 < entries.size() ? firstAttribute[entryAt + 1] : attributes.size();
    attributeAt = std::max<std::size_t>(attributeAt, firstAttribute[entryAt]);
    while (attributeAt < end && seqs[attributeAt] < attributeSeq) {
        ++attributeAt;
    }
    if (attributeAt == end || seqs[attributeAt] != attributeSeq) {
        return; // a value of no attribute, which the entry does not show
    }
    const std::string_view value = pg::bytesAt(rows, row, 3);
    values.push_back(
        {static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(value.size())});
    bytes.insert(bytes.end(), value.begin(), value.end());
    ++attributes[attributeAt].valueCount;
}

void PgStore::ContentsBatch::finish() {
    // The values came in the attributes' order: each attribute's follow the one's before.
    std::uint32_t next = 0;
    for (AttributeRecord& record : attributes) {
        record.firstValue = next;
        next += record.valueCount;
    }
    firstAttribute.push_back(static_cast<std::uint32_t>(attributes.size()));
    std::vector<std::int32_t>().swap(seqs);
}

KTO_STATUS PgStore::readContents(const std::vector<EntryId>& ids,
                                 std::unique_ptr<ContentsBatch>& out) {
    const EntryId asked = ids.front();
    std::vector<EntryId> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::string limit = std::to_string(limits_.rows + 1);
    // The rows come by entry: a read cut short has the entries before the last it met whole,
    // that one in part, and none after it. Values are read for the entries whose attributes
    // are whole, and only the entries whose values are whole too are kept.
    EntryId cutAt = std::numeric_limits<EntryId>::max();
    const auto readUpTo = [&](const char* statement, pg::Result& result) -> KTO_STATUS {
        const auto end = std::lower_bound(sorted.begin(), sorted.end(), cutAt);
        if (end == sorted.begin()) {
            return KTO_OK;
        }
        const std::string array = idArray(std::vector<EntryId>(sorted.begin(), end));
        if (const KTO_STATUS status = runRead(statement, {array.c_str(), limit.c_str()}, result);
            status != KTO_OK) {
            return status;
        }
        const int count = PQntuples(result.get());
        if (static_cast<std::size_t>(count) > limits_.rows) {
            cutAt = pg::int64At(result.get(), count - 1, 0);
        }
        return KTO_OK;
    };
    pg::Result attributes;
    pg::Result values;
    if (const KTO_STATUS status = readUpTo("kto_attributes", attributes); status != KTO_OK) {
        return status;
    }
    if (const KTO_STATUS status = readUpTo("kto_values", values); status != KTO_OK) {
        return status;
    }
    auto batch = std::make_unique<ContentsBatch>();
    const auto whole = std::lower_bound(sorted.begin(), sorted.end(), cutAt);
    batch->entries.reserve(static_cast<std::size_t>(whole - sorted.begin()) + 1);
    batch->firstAttribute.reserve(batch->entries.capacity() + 1);
    int row = 0;
    const int attributeRows = attributes ? PQntuples(attributes.get()) : 0;
    for (auto id = sorted.begin(); id != whole; ++id) {
        batch->begin(*id);
        for (; row < attributeRows && pg::int64At(attributes.get(), row, 0) == *id; ++row) {
            batch->addAttribute(attributes.get(), row);
        }
    }
    const int valueRows = values ? PQntuples(values.get()) : 0;
    for (row = 0; row < valueRows && pg::int64At(values.get(), row, 0) < cutAt; ++row) {
        batch->addValue(values.get(), row);
    }
    if (asked >= cutAt) {
        // Every other entry of the batch is before it: it goes last, read alone.
        batch->begin(asked);
        if (const KTO_STATUS status = readEntryContents(asked, *batch); status != KTO_OK) {
            return status;
        }
    }
    batch->finish();
    out = std::move(batch);
    return KTO_OK;
}

KTO_STATUS PgStore::readEntryContents(EntryId entry, ContentsBatch& batch) {
    const std::string id = std::to_string(entry);
    const std::string limit = std::to_string(limits_.rows + 1);
    constexpr std::int32_t kFirst = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t after = kFirst;;) {
        const std::string afterText = std::to_string(after);
        pg::Result result;
        if (const KTO_STATUS status = runRead(
                "kto_entry_attributes", {id.c_str(), afterText.c_str(), limit.c_str()}, result);
            status != KTO_OK) {
            return status;
        }
        const int count = PQntuples(result.get());
        const int taken = std::min(count, static_cast<int>(limits_.rows));
        for (int row = 0; row < taken; ++row) {
            batch.addAttribute(result.get(), row);
        }
        if (count == taken) {
            break;
        }
        after = pg::int32At(result.get(), taken - 1, 1);
    }
    for (std::int32_t afterAttribute = kFirst, afterValue = kFirst;;) {
        const std::string attributeText = std::to_string(afterAttribute);
        const std::string valueText = std::to_string(afterValue);
        pg::Result result;
        if (const KTO_STATUS status = runRead(
                "kto_entry_values",
                {id.c_str(), attributeText.c_str(), valueText.c_str(), limit.c_str()}, result);
            status != KTO_OK) {
            return status;
        }
        const int count = PQntuples(result.get());
        const int taken = std::min(count, static_cast<int>(limits_.rows));
        for (int row = 0; row < taken; ++row) {
            batch.addValue(result.get(), row);
        }
        if (count == taken) {
            return KTO_OK;
        }
        afterAttribute = pg::int32At(result.get(), taken - 1, 1);
        afterValue = pg::int32At(result.get(), taken - 1, 2);
    }
}

KTO_STATUS PgStore::readLevel(EntryId parent, EntryId after, std::vector<EntryRow>& out) {
    const std::string id = std::to_string(parent);
    const std::string limit = std::to_string(limits_.rows + 1);
    for (;;) {
        const std::string afterText = std::to_string(after);
        pg::Result result;
        if (const KTO_STATUS status =
                runRead("kto_level", {id.c_str(), afterText.c_str(), limit.c_str()}, result);
            status != KTO_OK) {
            return status;
        }
        const int count = PQntuples(result.get());
        const int taken = std::min(count, static_cast<int>(limits_.rows));
        for (int row = 0; row < taken; ++row) {
            out.push_back(entryAt(result.get(), row));
        }
        if (count == taken) {
            return KTO_OK;
        }
        after = out.back().id;
    }
}

KTO_STATUS PgStore::readChildren(const std::vector<EntryId>& parents, std::vector<EntryId>& read) {
    const EntryId asked = parents.front();
    std::vector<EntryId> sorted(parents);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::string limit = std::to_string(limits_.rows + 1);
    pg::Result result;
    if (const KTO_STATUS status =
            runRead("kto_children", {idArray(sorted).c_str(), limit.c_str()}, result);
        status != KTO_OK) {
        return status;
    }
    // The rows come by parent id: a statement cut short has read the parents before the last it
    // met whole, that one in part, and none after it.
    const PGresult* rows = result.get();
    const int count = PQntuples(rows);
    const bool cut = static_cast<std::size_t>(count) > limits_.rows;
    const EntryId cutAt = cut ? pg::int64At(rows, count - 1, 0) : 0;
    std::unordered_map<EntryId, std::vector<EntryRow>> levels;
    for (int row = 0; row < (cut ? count - 1 : count); ++row) {
        levels[pg::int64At(rows, row, 0)].push_back(entryAt(rows, row));
    }
    read.clear();
    for (const EntryId parent : parents) {
        if (!cut || parent < cutAt || parent == asked) {
            read.push_back(parent);
        }
    }
    if (cut && asked >= cutAt) {
        // The parent asked for is read whole, however wide, from where the statement left it.
        std::vector<EntryRow>& level = levels[asked];
        const EntryId after = level.empty() ? std::numeric_limits<EntryId>::min() : level.back().id;
        if (const KTO_STATUS status = readLevel(asked, after, level); status != KTO_OK) {
            return status;
        }
    }
    auto group = std::make_shared<Group>();
    for (const EntryId parent : read) {
        std::vector<EntryRow> level;
        if (const auto found = levels.find(parent); found != levels.end()) {
            level = std::move(found->second);
        }
        if (!level.empty()) {
            Group::Span& span = group->parents[parent];
            span.begin = span.cursor = group->ids.size();
            for (const EntryRow& entry : level) {
                group->indexOf.emplace(entry.id, static_cast<std::uint32_t>(group->ids.size()));
                group->ids.push_back(entry.id);
                group->names += entry.name;
                group->namesEnd.push_back(static_cast<std::uint32_t>(group->names.size()));
            }
            span.end = group->ids.size();
        }
        std::vector<EntryRow>& ahead = childrenAhead_[parent];
        aheadEntries_ -= std::min(aheadEntries_, ahead.size());
        aheadEntries_ += level.size();
        ahead = std::move(level);
    }
    if (group->ids.empty()) {
        return KTO_OK;
    }
    group->childrenRead.assign(group->ids.size(), false);
    group->contentsRead.assign(group->ids.size(), false);
    if (recentGroups_.size() >= kRecentGroups) {
        recentGroups_.erase(recentGroups_.begin());
    }
    recentGroups_.push_back(std::move(group));
    return KTO_OK;
}

KTO_STATUS PgStore::children(EntryId parent, std::vector<EntryRow>& out) {
    out.clear();
    if (holdStatus_ != KTO_OK) {
        return holdStatus_;
    }
    if (holds_ == 0) {
        // One statement for a level within a batch; a wider one is read in a snapshot of its own.
        const std::string id = std::to_string(parent);
        const std::string after = std::to_string(std::numeric_limits<EntryId>::min());
        const std::string limit = std::to_string(limits_.rows + 1);
        pg::Result result;
        if (const KTO_STATUS status =
                runRead("kto_level", {id.c_str(), after.c_str(), limit.c_str()}, result);
            status != KTO_OK) {
            return status;
        }
        const int count = PQntuples(result.get());
        if (static_cast<std::size_t>(count) <= limits_.rows) {
            for (int row = 0; row < count; ++row) {
                out.push_back(entryAt(result.get(), row));
            }
            return KTO_OK;
        }
        std::shared_ptr<ReadHold> hold;
        if (const KTO_STATUS status = holdReads(hold); status != KTO_OK) {
            return status;
        }
        return children(parent, out);
    }
    if (!entriesTried_) {
        bool now = false;
        if (const KTO_STATUS status = readWholeNow(++searchesInHold_, now); status != KTO_OK) {
            return status;
        }
        if (now) {
            if (const KTO_STATUS status = readWhole(); status != KTO_OK) {
                return status;
            }
        }
    }
    if (allEntries_) {
        allEntries_->children(parent, out);
        return KTO_OK;
    }
    auto ahead = childrenAhead_.find(parent);
    if (ahead == childrenAhead_.end()) {
        if (aheadEntries_ > kMaxAheadEntries) {
            dropReadAhead(); // read again when asked: only the round trips grow
        }
        // The entries after this one in the read that delivered it (its next siblings, then its
        // cousins) are searched next in a walk: read the children of those not read yet in the
        // same statement.
        std::vector<EntryId> parents{parent};
        std::size_t index = 0;
        const std::shared_ptr<Group> group = groupDelivering(parent, index);
        if (group) {
            const std::size_t end = std::min(group->ids.size(), index + 1 + 4 * limits_.parents);
            for (std::size_t i = index + 1; i < end && parents.size() < limits_.parents; ++i) {
                if (!group->childrenRead[i]) {
                    parents.push_back(group->ids[i]);
                }
            }
        }
        std::vector<EntryId> read;
        if (const KTO_STATUS status = readChildren(parents, read); status != KTO_OK) {
            return status;
        }
        if (group) {
            for (const EntryId id : read) {
                if (const auto at = group->indexOf.find(id); at != group->indexOf.end()) {
                    group->childrenRead[at->second] = true;
                }
            }
        }
        ahead = childrenAhead_.find(parent);
    }
    aheadEntries_ -= std::min(aheadEntries_, ahead->second.size());
    out = std::move(ahead->second);
    childrenAhead_.erase(ahead);
    return KTO_OK;
}

KTO_STATUS PgStore::contents(EntryId entry, EntryContents& out) {
    out.clear();
    if (holdStatus_ != KTO_OK) {
        return holdStatus_;
    }
    if (holds_ == 0) {
        // Its attributes and its values are read apart: in one snapshot.
        std::shared_ptr<ReadHold> hold;
        if (const KTO_STATUS status = holdReads(hold); status != KTO_OK) {
            return status;
        }
        return contents(entry, out);
    }
    if (allContents_) {
        allContents_->copyOut(entry, out);
        return KTO_OK;
    }
    for (auto batch = contentsAhead_.rbegin(); batch != contentsAhead_.rend(); ++batch) {
        const std::vector<EntryId>& ids = (*batch)->entries;
        const auto found = std::lower_bound(ids.begin(), ids.end(), entry);
        if (found != ids.end() && *found == entry) {
            (*batch)->copyOut(static_cast<std::size_t>(found - ids.begin()), out);
            return KTO_OK;
        }
    }
    // The entries after this one in the read that delivered it are read next in a walk: their
    // attributes come in the same statement.
    std::vector<EntryId> ids{entry};
    std::size_t index = 0;
    const std::shared_ptr<Group> group = groupDelivering(entry, index);
    if (group) {
        const std::size_t end = std::min(group->ids.size(), index + 1 + 4 * limits_.ids);
        for (std::size_t i = index + 1; i < end && ids.size() < limits_.ids; ++i) {
            if (!group->contentsRead[i]) {
                ids.push_back(group->ids[i]);
            }
        }
    }
    std::unique_ptr<ContentsBatch> batch;
    if (const KTO_STATUS status = readContents(ids, batch); status != KTO_OK) {
        return status;
    }
    if (group) {
        for (const EntryId id : batch->entries) {
            if (const auto at = group->indexOf.find(id); at != group->indexOf.end()) {
                group->contentsRead[at->second] = true;
            }
        }
    }
    const std::vector<EntryId>& read = batch->entries;
    const auto found = std::lower_bound(read.begin(), read.end(), entry);
    batch->copyOut(static_cast<std::size_t>(found - read.begin()), out);
    contentsAheadEntries_ += read.size();
    contentsAhead_.push_back(std::move(batch));
    while (contentsAheadEntries_ > kMaxContentsAhead && contentsAhead_.size() > 1) {
        contentsAheadEntries_ -= contentsAhead_.front()->entries.size();
        contentsAhead_.erase(contentsAhead_.begin());
    }
    return KTO_OK;
}

} // namespace kto
