// The entries of a whole store read in one pass, for a walk that searches below a good part of
// them: later searches of the hold are answered from what was read, level by level.
#pragma once

#include "AheadNames.h"
#include "BlockArray.h"
#include "ForwardReads.h"
#include "ReadAheadShared.h"
#include "StoreBackend.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kto {

class EntriesAhead {
public:
    explicit EntriesAhead(ReadAheadShared& shared) noexcept : shared_(shared) {}

    // The level below `parent`, once the hold has searched enough for the read to pay. False
    // when the level query must answer: too few searches yet, a store the read does not fit, or
    // a level given back.
    bool children(EntryId parent, std::vector<EntryRow>& out);
    // The entries read ahead and given back since.
    std::size_t givenBack() const noexcept { return entries_.firstHeld(); }
    // A new hold: all is forgotten, the searches counted again.
    void forget() noexcept;

private:
    // Ids are held in 32 bits, so a million entries take 32 MB; a store with larger ids is
    // not read ahead.
    struct Entry {
        std::uint32_t parent;
        std::uint32_t id;
        std::uint32_t nameOffset; // into names_
        std::uint32_t nameLength;
        std::uint32_t classIndex; // into classes_
        std::uint32_t tag;
        std::uint64_t key;
    };

    void read();
    void forgetEntries() noexcept;
    // Where the level of `parent` begins in entries_, or entries_.size().
    std::size_t levelOf(EntryId parent) const noexcept;
    void giveBackLevelsBelow(std::uint32_t mark);

    static constexpr std::size_t kFewMisses =
        64; // searches below the mark before all is read again
    static constexpr std::size_t kNameMarkEvery = 4096;

    ReadAheadShared& shared_;
    std::size_t searches_ = 0; // in the hold
    bool done_ = false;
    bool usable_ = false;
    ForwardReads reads_;
    BlockArray<Entry> entries_;            // by parent, then id
    BlockArray<std::uint32_t> levelStart_; // by parent id, when ids are dense; else empty
    AheadNames names_;
    // Where the names of every so many ids begin, in id order: (id, name offset).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nameMarks_;
    std::deque<std::u16string> classes_;
    sqlite::Statement allEntries_;
};

} // namespace kto
