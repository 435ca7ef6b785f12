// The contents of one wide level, read within one hold: once a fill has asked for the contents
// of a few of its entries one by one, the rest come from passes over the attributes of the
// level's id range, in parts read side by side (LevelContents.h).
#pragma once

#include "LevelContents.h"
#include "ReadAheadShared.h"
#include "SqliteOpen.h"
#include "StoreBackend.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kto {

class WideLevel {
public:
    // A level of at least this many entries is wide.
    static constexpr std::size_t kWide = ReadWholeRule::kFewReads;

    // `path` (absolute, or empty) and `file` name the store's file, which other connections
    // open to read parts of the level; both outlive this.
    WideLevel(ReadAheadShared& shared, const std::string& path, const FileIdentity& file) noexcept
        : shared_(shared), path_(path), file_(file) {}

    // `level`, just read whole, is the one whose contents may be read ahead.
    void note(const std::vector<EntryRow>& level);
    // Whether a level is noted and its read has not failed.
    bool noted() const noexcept { return state_ == State::Counting || state_ == State::Read; }
    // The contents of `entry` when it belongs to the level and its contents are read ahead.
    bool contents(EntryId entry, EntryContents& out);
    // A new hold, or another level.
    void forget() noexcept;

private:
    enum class State { None, Counting, Read, Failed };
    // The entries ids_[first, first + count): read here, or on a connection of its own.
    struct Slice {
        std::size_t first = 0;
        std::size_t count = 0;
        LevelPart part;
        bool ready = false;
        std::unique_ptr<LevelPartRead> reading;
    };

    static constexpr std::size_t kReadsFirst = 64;

    void start();
    bool read(Slice& slice);
    void noteDamaged(const LevelPart& part);

    ReadAheadShared& shared_;
    const std::string& path_;
    const FileIdentity& file_;
    State state_ = State::None;
    std::vector<EntryId> ids_; // the level's entries, in id order
    std::size_t reads_ = 0;
    std::vector<Slice> slices_; // after ids_, which their reads look at
    LevelReader reader_;
    std::atomic<std::uint64_t> bytes_{0}; // the level's value bytes, in all its parts
};

} // namespace kto
