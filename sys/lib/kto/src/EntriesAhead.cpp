#include "EntriesAhead.h"

#include "SqliteRows.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace kto {

void EntriesAhead::forgetEntries() noexcept {
    reads_ = ForwardReads();
    entries_.clear();
    levelStart_.clear();
    names_.clear();
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(nameMarks_);
    classes_.clear();
}

void EntriesAhead::forget() noexcept {
    searches_ = 0;
    done_ = false;
    usable_ = false;
    forgetEntries();
}

// Ids are dense in a store its writer made: then where each level starts is counted, and
// looked up, not searched for.
std::size_t EntriesAhead::levelOf(EntryId parent) const noexcept {
    if (levelStart_.size() > 0) {
        if (parent >= 0 && static_cast<std::uint64_t>(parent) + 1 < levelStart_.size()) {
            return levelStart_[static_cast<std::size_t>(parent)];
        }
        return entries_.size();
    }
    return lowerBound(entries_, entries_.firstHeld(), parent,
                      [](const Entry& entry, EntryId id) { return entry.parent < id; });
}

void EntriesAhead::read() {
    done_ = true;
    if (!allEntries_ &&
        allEntries_.prepare(shared_.db(), "SELECT id, parent, name, class, tag, key FROM entries"
                                          " ORDER BY id") != SQLITE_OK) {
        return;
    }
    allEntries_.reset();
    std::unordered_map<std::string, std::uint32_t> classIndex; // by the class's UTF-8
    std::string lastClass;
    bool lastClassKnown = false;
    std::uint32_t lastClassIndex = 0;
    // Read in id order, then put in level order. Pages of their own: a large buffer given back
    // to malloc would lead it to keep later ones on its heap, where memory stays with the
    // process after they are freed.
    BlockArray<Entry> entries;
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
        std::uint32_t tag = 0;
        std::uint64_t key = 0;
        if (!readEntryCodes(allEntries_, 4, 5, tag, key)) {
            shared_.damagedRows().seenAhead(DamagedRows::Table::Entries, allEntries_.int64(1),
                                            allEntries_.int64(0));
            continue;
        }
        // An ASCII name is taken as the store keeps it, without SQLite's conversion to UTF-16,
        // which gives the same units; any other is converted as every read converts it.
        const std::size_t nameOffset = names_.size();
        if (entries.size() % kNameMarkEvery == 0) {
            nameMarks_.emplace_back(static_cast<std::uint32_t>(allEntries_.int64(0)),
                                    static_cast<std::uint32_t>(nameOffset));
        }
        const std::string_view ascii = allEntries_.text(2);
        if (std::all_of(ascii.begin(), ascii.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            names_.appendAscii(ascii);
        } else {
            names_.append(allEntries_.text16(2));
        }
        const std::size_t nameLength = names_.size() - nameOffset;
        if (names_.size() > UINT32_MAX) {
            fits = false;
            break;
        }
        // Entries of a level, written together, mostly share their class: the last one is
        // compared before any is looked up.
        if (const std::string_view classUtf8 = allEntries_.text(3);
            !lastClassKnown || classUtf8 != lastClass) {
            lastClass.assign(classUtf8);
            lastClassKnown = true;
            auto known = classIndex.find(lastClass);
            if (known == classIndex.end()) {
                classes_.emplace_back(allEntries_.text16(3));
                known =
                    classIndex.emplace(lastClass, static_cast<std::uint32_t>(classes_.size() - 1))
                        .first;
            }
            lastClassIndex = known->second;
        }
        largestParent = std::max(largestParent, static_cast<std::uint32_t>(allEntries_.int64(1)));
        entries.push_back({static_cast<std::uint32_t>(allEntries_.int64(1)),
                           static_cast<std::uint32_t>(allEntries_.int64(0)),
                           static_cast<std::uint32_t>(nameOffset),
                           static_cast<std::uint32_t>(nameLength), lastClassIndex, tag, key});
    }
    allEntries_.reset();
    usable_ = fits && rc == SQLITE_DONE;
    if (!usable_) {
        forgetEntries();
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
        entries_.growTo(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries_[next[entries[i].parent]++] = entries[i];
        }
        return;
    }
    std::vector<Entry> sorted(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        sorted[i] = entries[i];
    }
    entries.clear();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.parent < b.parent; });
    entries_.append(sorted.data(), sorted.size());
}

bool EntriesAhead::children(EntryId parent, std::vector<EntryRow>& out) {
    if (!done_) {
        if (!shared_.wholeDue(++searches_)) {
            return false;
        }
        read();
    }
    if (!usable_) {
        return false;
    }
    if (reads_.givenBack(parent)) {
        if (!reads_.cameBackOften(kFewMisses)) {
            return false; // the query answers
        }
        // The walk keeps coming back below what was given back (a part of the store it had
        // passed by in id order): all is read again, once, and kept to the end of the hold.
        forgetEntries();
        read();
        reads_.keepAll();
        if (!usable_) {
            return false;
        }
    }
    const std::uint32_t giveBackBelow =
        fitsAhead(parent) ? reads_.note(static_cast<std::uint32_t>(parent)) : 0;
    std::size_t at = levelOf(parent);
    for (; at < entries_.size() && entries_[at].parent == parent; ++at) {
        const Entry& ahead = entries_[at];
        EntryRow row;
        row.id = ahead.id;
        names_.copy(ahead.nameOffset, ahead.nameLength, row.name);
        row.className = classes_[ahead.classIndex];
        row.tag = ahead.tag;
        row.key = ahead.key;
        out.push_back(std::move(row));
    }
    shared_.damagedRows().delivered(DamagedRows::Table::Entries, parent);
    if (giveBackBelow != 0) {
        giveBackLevelsBelow(giveBackBelow);
    }
    return true;
}

void EntriesAhead::giveBackLevelsBelow(std::uint32_t mark) {
    // Every level of a parent below `mark` was asked for, or will not be; so was every entry
    // below it, whose parent lies lower still.
    const std::size_t firstKept =
        levelStart_.size() > 0
            ? (mark < levelStart_.size() ? levelStart_[mark] : entries_.size())
            : lowerBound(entries_, entries_.firstHeld(), mark,
                         [](const Entry& entry, std::uint32_t id) { return entry.parent < id; });
    entries_.releaseBefore(firstKept);
    levelStart_.releaseBefore(mark);
    const auto named =
        std::upper_bound(nameMarks_.begin(), nameMarks_.end(), mark,
                         [](std::uint32_t id, const std::pair<std::uint32_t, std::uint32_t>& name) {
                             return id < name.first;
                         });
    if (named != nameMarks_.begin()) {
        names_.releaseBefore(std::prev(named)->second); // the names of lower ids
    }
}

} // namespace kto
