/*
 * Serves the levels of a depth-first walk from memory and goes to the database only for a parent
 * whose children are not held. On a miss, children() picks further parents from the group that
 * delivered the one asked for, and readChildren() turns the rows into two things: child lists in
 * childrenAhead_, each handed out once, and a group keeping ids, names and read marks for later
 * lookups. findChild() and contentsToRead() draw on those groups, so they depend on earlier calls
 * of children(). contentsRead() is to follow a contents read, or the same entries are chosen
 * again.
 */
#include "postgres/PgLevelAhead.h"

#include "postgres/PgRows.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace kto {
namespace {

// The entries read ahead and not yet asked for beyond which all of it is dropped.
constexpr std::size_t kMaxAheadEntries = 200'000;
// Lookups go through the groups one by one, so this also bounds what a miss costs.
constexpr std::size_t kRecentGroups = 64;

} // namespace

void PgLevelAhead::drop() {
    recentGroups_.clear();
    childrenAhead_.clear();
    aheadEntries_ = 0;
}

std::shared_ptr<PgLevelAhead::Group>
PgLevelAhead::used(std::vector<std::shared_ptr<Group>>::reverse_iterator at) {
    // Most recently used last: the groups on a walk's path stay while it goes deeper.
    std::shared_ptr<Group> group = *at;
    // std::next(at).base() is the forward iterator to the element `at` names; at.base() would be
    // the one after it. The pointer is copied first because the erase removes this slot and
    // invalidates `at`.
    recentGroups_.erase(std::next(at).base());
    recentGroups_.push_back(group);
    return group;
}

std::shared_ptr<PgLevelAhead::Group> PgLevelAhead::groupOf(EntryId parent, Group::Span*& span) {
    for (auto group = recentGroups_.rbegin(); group != recentGroups_.rend(); ++group) {
        if (const auto found = (*group)->parents.find(parent); found != (*group)->parents.end()) {
            // Points into the group's own map, so it is good only while the caller keeps the
            // returned pointer. Reordering recentGroups_ moves pointers, not groups.
            span = &found->second;
            return used(group);
        }
    }
    return nullptr;
}

std::shared_ptr<PgLevelAhead::Group> PgLevelAhead::groupDelivering(EntryId entry,
                                                                   std::size_t& index) {
    for (auto group = recentGroups_.rbegin(); group != recentGroups_.rend(); ++group) {
        if (const auto found = (*group)->indexOf.find(entry); found != (*group)->indexOf.end()) {
            index = found->second;
            return used(group);
        }
    }
    return nullptr;
}

bool PgLevelAhead::findChild(EntryId parent, std::u16string_view name, EntryId& id) {
    Group::Span* span = nullptr;
    const std::shared_ptr<Group> group = groupOf(parent, span);
    if (!group) {
        return false;
    }
    const std::size_t count = span->end - span->begin;
    for (std::size_t step = 0; step < count; ++step) {
        // Starts at the cursor and wraps round the span: with begin 10, end 14 and cursor 12 it
        // tries 12, 13, 10, 11. A name asked out of order is still found, only later.
        const std::size_t i = span->begin + (span->cursor - span->begin + step) % count;
        if (group->name(i) == name) {
            span->cursor = i;
            id = group->ids[i];
            return true;
        }
    }
    return false;
}

std::vector<EntryId> PgLevelAhead::contentsToRead(EntryId entry, std::size_t count) {
    std::vector<EntryId> ids{entry};
    std::size_t index = 0;
    if (const std::shared_ptr<Group> group = groupDelivering(entry, index)) {
        // Bounds the scan where many entries are already read: for index 10 and count 100 it stops
        // before 411, even with fewer than 100 ids gathered.
        const std::size_t end = std::min(group->ids.size(), index + 1 + 4 * count);
        for (std::size_t i = index + 1; i < end && ids.size() < count; ++i) {
            if (!group->contentsRead[i]) {
                ids.push_back(group->ids[i]);
            }
        }
    }
    return ids;
}

void PgLevelAhead::contentsRead(EntryId asked, const std::vector<EntryId>& ids) {
    std::size_t index = 0;
    // When the group has been dropped meanwhile the marks are simply lost, which costs a repeated
    // read and no wrong answer.
    if (const std::shared_ptr<Group> group = groupDelivering(asked, index)) {
        for (const EntryId id : ids) {
            if (const auto at = group->indexOf.find(id); at != group->indexOf.end()) {
                group->contentsRead[at->second] = true;
            }
        }
    }
}

KTO_STATUS PgLevelAhead::children(EntryId parent, std::vector<EntryRow>& out) {
    auto ahead = childrenAhead_.find(parent);
    if (ahead == childrenAhead_.end()) {
        // Checked before groupDelivering(): after a drop no group is found, so the next statement
        // asks for this parent alone.
        if (aheadEntries_ > kMaxAheadEntries) {
            drop(); // read again when asked: only the round trips grow
        }
        const std::size_t most = reads_.limits().parents;
        std::vector<EntryId> parents{parent};
        std::size_t index = 0;
        const std::shared_ptr<Group> group = groupDelivering(parent, index);
        if (group) {
            const std::size_t end = std::min(group->ids.size(), index + 1 + 4 * most);
            for (std::size_t i = index + 1; i < end && parents.size() < most; ++i) {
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
            // A parent whose level was cut short is not in `read`, so it stays unmarked and can be
            // chosen again.
            for (const EntryId id : read) {
                if (const auto at = group->indexOf.find(id); at != group->indexOf.end()) {
                    group->childrenRead[at->second] = true;
                }
            }
        }
        // Succeeds after any good readChildren(), which stores a list for the parent asked even
        // when it has no children.
        ahead = childrenAhead_.find(parent);
    }
    aheadEntries_ -= std::min(aheadEntries_, ahead->second.size());
    // The rows are given away, not copied: asking for the same parent again runs a new statement.
    out = std::move(ahead->second);
    childrenAhead_.erase(ahead);
    return KTO_OK;
}

KTO_STATUS PgLevelAhead::readLevel(EntryId parent, EntryId after, std::vector<EntryRow>& out) {
    return reads_.readPaged("kto_level", {std::to_string(parent), std::to_string(after)},
                            {{1, true}}, [&out](const PGresult* rows, int taken, bool) {
                                for (int row = 0; row < taken; ++row) {
                                    out.push_back(pgrows::entryRowAt(rows, row));
                                }
                                return true;
                            });
}

KTO_STATUS PgLevelAhead::readChildren(const std::vector<EntryId>& parents,
                                      std::vector<EntryId>& read) {
    const EntryId asked = parents.front();
    // The statement's ids must ascend for the cut to be judged by id; `parents` itself keeps the
    // walk's order, which the group needs.
    const std::vector<EntryId> sorted = pgrows::sortedIds(parents);
    PgIdsRead batch;
    if (const KTO_STATUS status =
            reads_.readForIds("kto_children", sorted.data(), sorted.data() + sorted.size(), batch);
        status != KTO_OK) {
        return status;
    }
    std::unordered_map<EntryId, std::vector<EntryRow>> levels;
    for (int row = 0; row < batch.count; ++row) {
        levels[pg::int64At(batch.rows.get(), row, 0)].push_back(
            pgrows::entryRowAt(batch.rows.get(), row));
    }
    read.clear();
    for (const EntryId parent : parents) {
        if (batch.whole(parent) || parent == asked) {
            read.push_back(parent);
        }
    }
    if (!batch.whole(asked)) {
        // The parent asked for is read whole, however wide, from where the statement left it.
        std::vector<EntryRow>& level = levels[asked];
        // No rows here means the cut fell before this parent's first row was taken, so its level
        // is read from the lowest possible id.
        const EntryId after = level.empty() ? std::numeric_limits<EntryId>::min() : level.back().id;
        if (const KTO_STATUS status = readLevel(asked, after, level); status != KTO_OK) {
            return status;
        }
    }
    // Nothing in the object has changed up to here, so a failed read leaves the earlier levels and
    // groups as they were.
    auto group = std::make_shared<Group>();
    for (const EntryId parent : read) {
        std::vector<EntryRow> level;
        if (const auto found = levels.find(parent); found != levels.end()) {
            level = std::move(found->second);
        }
        // A childless parent gets no span, but its empty list is still stored below and answers a
        // later children() without a statement.
        if (!level.empty()) {
            Group::Span& span = group->parents[parent];
            // Spans lie end to end: parents with 3 and 2 children get [0, 3) and [3, 5).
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
        // A list already held for this parent is replaced, so its rows leave the count before the
        // new ones enter.
        aheadEntries_ -= std::min(aheadEntries_, ahead.size());
        aheadEntries_ += level.size();
        ahead = std::move(level);
    }
    if (group->ids.empty()) {
        return KTO_OK;
    }
    group->childrenRead.assign(group->ids.size(), false);
    group->contentsRead.assign(group->ids.size(), false);
    // used() moves each group it finds to the back, so the front is the one unused longest.
    if (recentGroups_.size() >= kRecentGroups) {
        recentGroups_.erase(recentGroups_.begin());
    }
    recentGroups_.push_back(std::move(group));
    return KTO_OK;
}

} // namespace kto
