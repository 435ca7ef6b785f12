#include "LevelContents.h"

#include "SqliteOpen.h"
#include "SqliteRows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kto {
namespace {

// The names of a part's attributes, each converted once: a level of many entries has few.
class LevelNames {
public:
    explicit LevelNames(std::deque<std::u16string>& names) : names_(names) {}

    std::uint32_t indexOf(const sqlite::Statement& rows, int column) {
        const std::string_view utf8 = rows.text(column);
        for (const auto& [known, index] : recent_) {
            if (known == utf8) {
                return index;
            }
        }
        const auto found = byText_.find(utf8);
        std::uint32_t index = 0;
        if (found != byText_.end()) {
            index = found->second;
        } else {
            texts_.emplace_back(utf8);
            std::u16string name;
            rows.textInto(column, name);
            names_.push_back(std::move(name));
            index = static_cast<std::uint32_t>(names_.size() - 1);
            byText_.emplace(texts_.back(), index);
        }
        if (recent_.size() < kRecent) {
            recent_.emplace_back(texts_[index], index);
        }
        return index;
    }

private:
    static constexpr std::size_t kRecent = 8;
    std::deque<std::u16string>& names_;
    std::deque<std::string> texts_; // the UTF-8 of each name, as the store keeps it
    std::unordered_map<std::string_view, std::uint32_t> byText_;
    std::vector<std::pair<std::string_view, std::uint32_t>> recent_;
};

// The rows of one pass, added to a part. The rows come in entry order, so the part's ids are
// passed once, not searched for each row.
class PartBuilder {
public:
    PartBuilder(const EntryId* ids, std::size_t count, LevelPart& out,
                std::atomic<std::uint64_t>& levelBytes)
        : ids_(ids), count_(count), out_(out), levelBytes_(levelBytes), names_(out.names) {}

    // Adds the attribute of the current row: false for a damaged row (as the query for one
    // entry leaves them out) or an entry not of the part.
    bool addAttribute(const sqlite::Statement& rows, int typeColumn, int flagColumn, EntryId entry,
                      std::int64_t seq, int nameColumn) {
        if (!isOfPart(entry)) {
            return false;
        }
        std::uint16_t type = 0;
        std::uint16_t flag = 0;
        if (!readAttributeCodes(rows, typeColumn, flagColumn, type, flag)) {
            out_.damaged.emplace_back(entry, seq);
            return false;
        }
        out_.attributes.push_back({entry, names_.indexOf(rows, nameColumn), type, flag,
                                   static_cast<std::uint32_t>(out_.values.size()), 0});
        return true;
    }

    // Adds the value bytes of the current row to the last attribute: false when the level's
    // bytes, in all its parts, would grow beyond what one part's spans can address (then the
    // level is read entry by entry).
    bool addValue(const sqlite::Statement& rows, int bytesColumn) {
        const auto [data, size] = rows.blob(bytesColumn);
        if (levelBytes_.fetch_add(size, std::memory_order_relaxed) + size > UINT32_MAX) {
            return false;
        }
        out_.values.push_back(
            {static_cast<std::uint32_t>(out_.bytes.size()), static_cast<std::uint32_t>(size)});
        out_.bytes.insert(out_.bytes.end(), data, data + size);
        ++out_.attributes.back().valueCount;
        return true;
    }

private:
    bool isOfPart(EntryId entry) noexcept {
        while (passed_ < count_ && ids_[passed_] < entry) {
            ++passed_;
        }
        return passed_ < count_ && ids_[passed_] == entry;
    }

    const EntryId* ids_;
    std::size_t count_;
    std::size_t passed_ = 0;
    LevelPart& out_;
    std::atomic<std::uint64_t>& levelBytes_;
    LevelNames names_;
};

bool stopped(const std::atomic<bool>* stop) noexcept {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

constexpr std::size_t kEntriesForAPart = 1024;
constexpr std::size_t kMostParts = 8;

} // namespace

void LevelPart::clear() noexcept {
    std::vector<Attribute>().swap(attributes);
    damaged.clear();
    names.clear();
    std::vector<ValueSpan>().swap(values);
    std::vector<std::uint8_t>().swap(bytes);
}

LevelReader::Merge LevelReader::merge(const sqlite::Database& db, const EntryId* ids,
                                      std::size_t count, LevelPart& out,
                                      std::atomic<std::uint64_t>& levelBytes,
                                      const std::atomic<bool>* stop) {
    if ((!attributeRows_ &&
         attributeRows_.prepare(db, "SELECT entry, seq, name, type, flag FROM attributes"
                                    " WHERE entry BETWEEN ?1 AND ?2 ORDER BY entry, seq") !=
             SQLITE_OK) ||
        (!valueRows_ &&
         valueRows_.prepare(db, "SELECT entry, attr_seq, bytes FROM attribute_values"
                                " WHERE entry BETWEEN ?1 AND ?2 ORDER BY entry, attr_seq, seq") !=
             SQLITE_OK)) {
        return Merge::NotIntegers; // the join may still serve
    }
    sqlite::Statement& attributes = attributeRows_;
    sqlite::Statement& values = valueRows_;
    for (sqlite::Statement* rows : {&attributes, &values}) {
        rows->reset();
        rows->bind(1, ids[0]);
        rows->bind(2, ids[count - 1]);
    }
    const auto resetBoth = [&] {
        attributes.reset();
        values.reset();
    };
    PartBuilder part(ids, count, out, levelBytes);
    using Key = std::pair<std::int64_t, std::int64_t>; // entry, and the attribute's seq
    // The value row in hand, if any: the next one not yet given to an attribute.
    int valueRc = values.step();
    const auto valueKey = [&] { return Key{values.int64(0), values.int64(1)}; };
    // A row the merge cannot go on past: keys that are not integers leave the level to the
    // join, and a stop ends the pass (values of no attribute may be many, so every row asks).
    Merge ended = Merge::Read;
    const auto endsHere = [&](const sqlite::Statement& rows) {
        if (!rows.isInteger(0) || !rows.isInteger(1)) {
            ended = Merge::NotIntegers;
        } else if (stopped(stop)) {
            ended = Merge::Failed;
        } else {
            return false;
        }
        resetBoth();
        return true;
    };
    int rc;
    while ((rc = attributes.step()) == SQLITE_ROW) {
        if (endsHere(attributes)) {
            return ended;
        }
        const Key key{attributes.int64(0), attributes.int64(1)};
        const bool kept = part.addAttribute(attributes, 3, 4, key.first, key.second, 2);
        // Values of no attribute the join would pair them with are passed by; those of this
        // attribute are its values, in their order.
        for (; valueRc == SQLITE_ROW; valueRc = values.step()) {
            if (endsHere(values)) {
                return ended;
            }
            const Key at = valueKey();
            if (at > key) {
                break;
            }
            if (at == key && kept && !part.addValue(values, 2)) {
                resetBoth();
                return Merge::Failed;
            }
        }
        if (valueRc != SQLITE_ROW && valueRc != SQLITE_DONE) {
            rc = valueRc;
            break;
        }
    }
    // Values beyond the last attribute pair with none; their keys still must be integers for
    // the merge to have been the join.
    for (; rc == SQLITE_DONE && valueRc == SQLITE_ROW; valueRc = values.step()) {
        if (endsHere(values)) {
            return ended;
        }
    }
    resetBoth();
    if (rc == SQLITE_DONE && valueRc != SQLITE_DONE) {
        rc = valueRc;
    }
    return rc == SQLITE_DONE ? Merge::Read : Merge::Failed;
}

bool LevelReader::join(const sqlite::Database& db, const EntryId* ids, std::size_t count,
                       LevelPart& out, std::atomic<std::uint64_t>& levelBytes,
                       const std::atomic<bool>* stop) {
    if (!joined_ &&
        joined_.prepare(
            db, "SELECT a.seq, a.name, a.type, a.flag, v.bytes, a.entry FROM attributes a"
                " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
                " WHERE a.entry BETWEEN ?1 AND ?2 ORDER BY a.entry, a.seq, v.seq") != SQLITE_OK) {
        return false;
    }
    joined_.reset();
    joined_.bind(1, ids[0]);
    joined_.bind(2, ids[count - 1]);
    PartBuilder part(ids, count, out, levelBytes);
    bool first = true;
    EntryId lastEntry = 0;
    std::int64_t lastSeq = 0;
    bool skipped = false; // the attribute of lastSeq is damaged, or of an entry not in the part
    int rc;
    while ((rc = joined_.step()) == SQLITE_ROW) {
        if (stopped(stop)) {
            rc = SQLITE_INTERRUPT;
            break;
        }
        const EntryId entry = joined_.int64(5);
        const std::int64_t seq = joined_.int64(0);
        if (first || entry != lastEntry || seq != lastSeq) {
            first = false;
            lastEntry = entry;
            lastSeq = seq;
            skipped = !part.addAttribute(joined_, 2, 3, entry, seq, 1);
        }
        if (skipped || joined_.isNull(4)) {
            continue;
        }
        if (!part.addValue(joined_, 4)) {
            rc = SQLITE_FULL;
            break;
        }
    }
    joined_.reset();
    return rc == SQLITE_DONE;
}

bool LevelReader::read(const sqlite::Database& db, const EntryId* ids, std::size_t count,
                       LevelPart& out, std::atomic<std::uint64_t>& levelBytes,
                       const std::atomic<bool>* stop) {
    out.clear();
    if (count == 0) {
        return true;
    }
    // Attributes and values side by side, each in one pass in key order; the join of the two
    // looks each attribute's values up in the index instead, which costs several times more.
    // Keys that are not all integers compare by SQLite's own rules: then the join decides.
    switch (merge(db, ids, count, out, levelBytes, stop)) {
    case Merge::Read:
        return true;
    case Merge::Failed:
        return false;
    case Merge::NotIntegers:
        break;
    }
    // The merge's bytes are read again by the join.
    levelBytes.fetch_sub(out.bytes.size(), std::memory_order_relaxed);
    out.clear();
    return join(db, ids, count, out, levelBytes, stop);
}

LevelPartRead::LevelPartRead(std::string path, const FileIdentity& file, const StoreHeader& header,
                             const EntryId* ids, std::size_t count,
                             std::atomic<std::uint64_t>& levelBytes)
    : thread_([this, path = std::move(path), file, header, ids, count, &levelBytes] {
          run(path, file, header, ids, count, levelBytes);
      }) {}

LevelPartRead::~LevelPartRead() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool LevelPartRead::take(LevelPart& out) {
    if (thread_.joinable()) {
        thread_.join();
    }
    if (!read_) {
        return false;
    }
    out = std::move(part_);
    part_.clear();
    read_ = false;
    return true;
}

void LevelPartRead::run(const std::string& path, const FileIdentity& file,
                        const StoreHeader& header, const EntryId* ids, std::size_t count,
                        std::atomic<std::uint64_t>& levelBytes) noexcept {
    try {
        read_ = readPart(path, file, header, ids, count, levelBytes);
    } catch (...) { // out of memory, say: the store's connection has its own go
        read_ = false;
    }
    if (!read_) {
        levelBytes.fetch_sub(part_.bytes.size(), std::memory_order_relaxed);
        part_.clear();
    }
}

bool LevelPartRead::readPart(const std::string& path, const FileIdentity& file,
                             const StoreHeader& header, const EntryId* ids, std::size_t count,
                             std::atomic<std::uint64_t>& levelBytes) {
    sqlite::Database db;
    FileIdentity opened;
    // Waiting here would keep the store's connection waiting for this part: a file a writer is
    // about to change is read by the store's connection instead.
    if (openStoreDatabase(path, db, nullptr, false, &opened) != KTO_OK || !opened.sameFile(file) ||
        db.exec("BEGIN") != SQLITE_OK) {
        return false;
    }
    sqlite::Statement firstRead;
    StoreHeader seen{};
    const auto firstReadRan = [&] {
        const int rc = firstRead.step();
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    const bool sameState =
        firstRead.prepare(db, "SELECT 1 FROM meta LIMIT 1") == SQLITE_OK && firstReadRan() &&
        db.readFileStart(seen.data(), static_cast<int>(seen.size())) == SQLITE_OK && seen == header;
    firstRead.reset();
    const bool read = sameState && LevelReader().read(db, ids, count, part_, levelBytes, &stop_);
    if (db.exec("COMMIT") != SQLITE_OK) {
        db.exec("ROLLBACK");
    }
    return read;
}

std::size_t levelPartsFor(std::size_t entries) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({kMostParts, cores, entries / kEntriesForAPart}));
}

} // namespace kto
