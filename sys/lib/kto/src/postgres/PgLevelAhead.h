// The levels of a walk read in batches: the children of an entry with those of the entries a
// depth-first walk meets after it, in one statement, and a level wider than a statement a batch
// at a time. All of it lives within one read hold.
#pragma once

#include "StoreBackend.h"
#include "postgres/PgReads.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kto {

class PgLevelAhead {
public:
    explicit PgLevelAhead(PgReads& reads) : reads_(reads) {}

    // The children of `parent`, read with the children of the entries after it in the read that
    // delivered it (its next siblings, then its cousins), which a walk searches next.
    KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out);
    // The children of `parent` after the child `after`, appended to `out` a batch at a time.
    KTO_STATUS readLevel(EntryId parent, EntryId after, std::vector<EntryRow>& out);
    // The child of `parent` named `name` (unescaped), when `parent`'s level was read ahead and
    // has it; a walk asks for the names in order, so each is looked for after the last found.
    bool findChild(EntryId parent, std::u16string_view name, EntryId& id);

    // `entry`, then the entries after it in the read that delivered it whose contents are not
    // read yet, `count` at most: those a walk reads next.
    std::vector<EntryId> contentsToRead(EntryId entry, std::size_t count);
    // The contents of `ids`, begun by the entry asked first, have been read.
    void contentsRead(EntryId asked, const std::vector<EntryId>& ids);

    // Forgets every level read, as a new snapshot must.
    void drop();

private:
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

    // Reads the children of the first of `parents` whole, and of as many of the others as the
    // statement's rows bring whole; `read` gets those, in the order of `parents`.
    KTO_STATUS readChildren(const std::vector<EntryId>& parents, std::vector<EntryId>& read);
    // The group holding the children of `parent`, and their span in it.
    std::shared_ptr<Group> groupOf(EntryId parent, Group::Span*& span);
    // The group that delivered `entry`, and where in it.
    std::shared_ptr<Group> groupDelivering(EntryId entry, std::size_t& index);
    // `group`, found at `at` among the recent ones, becomes the most recently used.
    std::shared_ptr<Group> used(std::vector<std::shared_ptr<Group>>::reverse_iterator at);

    PgReads& reads_;
    std::vector<std::shared_ptr<Group>> recentGroups_; // most recently used last
    std::unordered_map<EntryId, std::vector<EntryRow>> childrenAhead_;
    std::size_t aheadEntries_ = 0; // read ahead and not yet asked for
};

} // namespace kto
