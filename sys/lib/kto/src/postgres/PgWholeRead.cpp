#include "postgres/PgWholeRead.h"

#include "postgres/PgRows.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <tuple>

namespace kto {
namespace {

// Value bytes beyond which a store is not read whole: its entries are then read as before.
constexpr std::size_t kMaxWholeBytes = std::size_t{512} << 20;

// The values of the store as their table gives them, before they are put in order.
struct WholeValues {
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

KTO_STATUS readEntriesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                         PgAllEntries& all, bool& fits) {
    pgrows::TextTable classes(all.classes);
    fits = true;
    return conn.readInBatches(sql, batchRows, [&](const PGresult* rows) {
        const int count = PQntuples(rows);
        for (int row = 0; row < count; ++row) {
            const pgrows::EntryFields entry = pgrows::entryAt(rows, row);
            const std::size_t nameOffset = all.names.size();
            pgrows::appendUtf16(all.names, entry.name);
            if (all.names.size() > UINT32_MAX) {
                fits = false;
                return false;
            }
            all.rows.push_back({entry.parent, entry.id, static_cast<std::uint32_t>(nameOffset),
                                static_cast<std::uint32_t>(all.names.size() - nameOffset),
                                classes.indexOf(entry.className), entry.tag, entry.key});
        }
        return true;
    });
}

KTO_STATUS readAttributesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                            PgAllContents& all) {
    pgrows::TextTable names(all.names);
    return conn.readInBatches(sql, batchRows, [&](const PGresult* rows) {
        const int count = PQntuples(rows);
        for (int row = 0; row < count; ++row) {
            const pgrows::AttributeFields attribute = pgrows::attributeAt(rows, row);
            all.attributes.push_back({attribute.entry, attribute.seq, names.indexOf(attribute.name),
                                      attribute.type, attribute.flag, 0, 0});
        }
        return true;
    });
}

KTO_STATUS readValuesOn(pg::Connection& conn, const std::string& sql, int batchRows,
                        WholeValues& all) {
    all.fits = true;
    return conn.readInBatches(sql, batchRows, [&](const PGresult* rows) {
        const int count = PQntuples(rows);
        for (int row = 0; row < count; ++row) {
            const pgrows::ValueFields value = pgrows::valueAt(rows, row);
            if (all.bytes.size() + value.bytes.size() > kMaxWholeBytes) {
                all.fits = false;
                return false;
            }
            all.values.push_back({value.entry,
                                  value.attributeSeq,
                                  value.seq,
                                  {static_cast<std::uint32_t>(all.bytes.size()),
                                   static_cast<std::uint32_t>(value.bytes.size())}});
            all.bytes.insert(all.bytes.end(), value.bytes.begin(), value.bytes.end());
        }
        return true;
    });
}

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

// Ids are dense in a store its writer made: then where each level starts is looked up.
void indexLevels(PgAllEntries& entries) {
    std::vector<PgAllEntries::Row>& rows = entries.rows;
    std::sort(rows.begin(), rows.end(), [](const PgAllEntries::Row& a, const PgAllEntries::Row& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.id < b.id;
    });
    const EntryId largest = rows.empty() ? 0 : rows.back().parent;
    if (largest >= 0 && static_cast<std::uint64_t>(largest) < 4 * rows.size() + 1024) {
        entries.levelStart.assign(static_cast<std::size_t>(largest) + 2, 0);
        std::size_t at = 0;
        for (EntryId parent = 0; parent <= largest + 1; ++parent) {
            while (at < rows.size() && rows[at].parent < parent) {
                ++at;
            }
            entries.levelStart[static_cast<std::size_t>(parent)] = static_cast<std::uint32_t>(at);
        }
    }
}

// Puts the attributes and values in key order, and gives each attribute its values as the
// contents query joins them: in order, and no value of an attribute that is not there.
void joinValues(PgAllContents& contents, WholeValues& values) {
    // Tables lie in the order they were written, which is mostly key order already.
    using Attribute = PgAllContents::Attribute;
    using Value = WholeValues::Value;
    const auto attributeOrder = [](const Attribute& a, const Attribute& b) {
        return a.entry != b.entry ? a.entry < b.entry : a.seq < b.seq;
    };
    if (!std::is_sorted(contents.attributes.begin(), contents.attributes.end(), attributeOrder)) {
        std::sort(contents.attributes.begin(), contents.attributes.end(), attributeOrder);
    }
    const auto valueOrder = [](const Value& a, const Value& b) {
        return std::tie(a.entry, a.attributeSeq, a.seq) < std::tie(b.entry, b.attributeSeq, b.seq);
    };
    if (!std::is_sorted(values.values.begin(), values.values.end(), valueOrder)) {
        std::sort(values.values.begin(), values.values.end(), valueOrder);
    }
    contents.bytes = std::move(values.bytes);
    contents.values.reserve(values.values.size());
    std::size_t v = 0;
    for (Attribute& attribute : contents.attributes) {
        const auto before = [&](const Value& value) {
            return std::tie(value.entry, value.attributeSeq) <
                   std::tie(attribute.entry, attribute.seq);
        };
        while (v < values.values.size() && before(values.values[v])) {
            ++v;
        }
        attribute.firstValue = static_cast<std::uint32_t>(contents.values.size());
        for (; v < values.values.size() && values.values[v].entry == attribute.entry &&
               values.values[v].attributeSeq == attribute.seq;
             ++v) {
            contents.values.push_back(values.values[v].span);
        }
        attribute.valueCount =
            static_cast<std::uint32_t>(contents.values.size()) - attribute.firstValue;
    }
}

} // namespace

void PgAllEntries::children(EntryId parent, std::vector<EntryRow>& out) const {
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

void PgAllContents::copyOut(EntryId entry, EntryContents& out) const {
    copyEntryContents(
        entry, attributes,
        [this](const Attribute& attribute) -> const std::u16string& {
            return names[attribute.nameIndex];
        },
        values, bytes, out);
}

PgWholeStatements PgWholeStatements::forSchema(const std::string& s) {
    PgWholeStatements statements;
    // Each table in the order it lies in: the rows are put in order here.
    statements.entries = std::string("SELECT ") + pgrows::kEntryColumns + " FROM " + s + ".entries";
    statements.attributes =
        std::string("SELECT ") + pgrows::kAttributeColumns + " FROM " + s + ".attributes";
    statements.values =
        std::string("SELECT ") + pgrows::kValueColumns + " FROM " + s + ".attribute_values";
    statements.lockContents =
        "LOCK TABLE " + s + ".attributes, " + s + ".attribute_values IN ACCESS SHARE MODE NOWAIT";
    return statements;
}

KTO_STATUS readWholeStore(pg::Connection& conn, const pg::ConnectionParameters& parameters,
                          const PgWholeStatements& statements, int batchRows, PgWholeStore& out) {
    out = PgWholeStore();
    // The server reads one table at a time for a session, and is what a whole read waits for:
    // two more sessions on the hold's snapshot read the attributes and the values meanwhile. A
    // part they cannot read is read here after the entries.
    pg::Result exported;
    if (const KTO_STATUS status =
            conn.query("SELECT pg_catalog.pg_export_snapshot()", {}, exported);
        status != KTO_OK) {
        return status;
    }
    if (PQntuples(exported.get()) != 1) {
        return KTO_E_INTERNAL;
    }
    const std::string snapshot = PQgetvalue(exported.get(), 0, 0);
    const pg::ConnectionParameters sameServer = conn.sameServer(parameters);
    auto entries = std::make_unique<PgAllEntries>();
    auto contents = std::make_unique<PgAllContents>();
    WholeValues values;
    KTO_STATUS attributesRead = KTO_E_UNREACHABLE;
    KTO_STATUS valuesRead = KTO_E_UNREACHABLE;
    KTO_STATUS entriesRead = KTO_OK;
    bool entriesFit = true;
    {
        Joining helpers;
        helpers.start([&] {
            attributesRead = onSnapshot(
                sameServer, snapshot, statements.lockContents, [&](pg::Connection& helper) {
                    return readAttributesOn(helper, statements.attributes, batchRows, *contents);
                });
        });
        helpers.start([&] {
            valuesRead = onSnapshot(
                sameServer, snapshot, statements.lockContents, [&](pg::Connection& helper) {
                    return readValuesOn(helper, statements.values, batchRows, values);
                });
        });
        entriesRead = readEntriesOn(conn, statements.entries, batchRows, *entries, entriesFit);
    }
    if (entriesRead != KTO_OK) {
        return entriesRead;
    }
    if (attributesRead != KTO_OK) {
        contents = std::make_unique<PgAllContents>();
        if (const KTO_STATUS status =
                readAttributesOn(conn, statements.attributes, batchRows, *contents);
            status != KTO_OK) {
            return status;
        }
    }
    if (valuesRead != KTO_OK) {
        values = WholeValues();
        if (const KTO_STATUS status = readValuesOn(conn, statements.values, batchRows, values);
            status != KTO_OK) {
            return status;
        }
    }
    if (!entriesFit || !values.fits) {
        return KTO_OK;
    }
    indexLevels(*entries);
    joinValues(*contents, values);
    out.entries = std::move(entries);
    out.contents = std::move(contents);
    return KTO_OK;
}

} // namespace kto
