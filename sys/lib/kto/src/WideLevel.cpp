#include "WideLevel.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace kto {

void WideLevel::forget() noexcept {
    state_ = State::None;
    reads_ = 0;
    std::vector<Slice>().swap(slices_); // first: their reads look at the ids
    std::vector<EntryId>().swap(ids_);
}

void WideLevel::note(const std::vector<EntryRow>& level) {
    forget();
    ids_.reserve(level.size());
    for (const EntryRow& row : level) {
        ids_.push_back(row.id);
    }
    // The level query gives ids in order; a range scan pays only over ids held close together.
    const EntryId first = ids_.front();
    const EntryId last = ids_.back();
    if (!std::is_sorted(ids_.begin(), ids_.end()) || first < 1 ||
        static_cast<std::uint64_t>(last - first) >= 4 * static_cast<std::uint64_t>(level.size())) {
        forget();
        return;
    }
    state_ = State::Counting;
}

void WideLevel::start() {
    const std::size_t entries = ids_.size();
    const std::size_t parts = path_.empty() || !file_.known ? 1 : levelPartsFor(entries);
    slices_.clear();
    slices_.resize(parts);
    bytes_ = 0;
    StoreHeader header{};
    const bool sameFileKnown =
        parts > 1 &&
        shared_.db().readFileStart(header.data(), static_cast<int>(header.size())) == SQLITE_OK;
    for (std::size_t i = 0; i < parts; ++i) {
        Slice& slice = slices_[i];
        slice.first = entries * i / parts;
        slice.count = entries * (i + 1) / parts - slice.first;
        // This connection reads the first part at once; the others are read meanwhile.
        if (i == 0 || !sameFileKnown) {
            continue;
        }
        try {
            slice.reading = std::make_unique<LevelPartRead>(
                path_, file_, header, &ids_[slice.first], slice.count, bytes_);
        } catch (const std::exception&) {
            slice.reading.reset(); // no thread to be had: read here when it is needed
        }
    }
}

bool WideLevel::read(Slice& slice) {
    if (slice.reading && slice.reading->take(slice.part)) {
        slice.reading.reset();
        slice.ready = true;
        noteDamaged(slice.part);
        return true;
    }
    slice.reading.reset();
    slice.ready = reader_.read(shared_.db(), &ids_[slice.first], slice.count, slice.part, bytes_);
    if (slice.ready) {
        noteDamaged(slice.part);
    }
    return slice.ready;
}

void WideLevel::noteDamaged(const LevelPart& part) {
    for (const auto& [entry, seq] : part.damaged) {
        shared_.damagedRows().seenAhead(DamagedRows::Table::Attributes, entry, seq);
    }
}

bool WideLevel::contents(EntryId entry, EntryContents& out) {
    if (!noted()) {
        return false;
    }
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), entry);
    if (at == ids_.end() || *at != entry) {
        return false;
    }
    if (state_ == State::Counting) {
        // A few entries read one by one first: a search that looks at only some of a wide
        // level's entries never pays for the whole level.
        if (++reads_ < kReadsFirst) {
            return false;
        }
        start();
        state_ = State::Read;
    }
    const auto index = static_cast<std::size_t>(at - ids_.begin());
    Slice& slice = *std::prev(std::upper_bound(
        slices_.begin(), slices_.end(), index,
        [](std::size_t i, const Slice& candidate) { return i < candidate.first; }));
    if (!slice.ready && !read(slice)) {
        forget();
        state_ = State::Failed; // read entry by entry, as before
        return false;
    }
    const LevelPart& part = slice.part;
    copyEntryContents(
        entry, part.attributes,
        [&part](const LevelPart::Attribute& attribute) -> const std::u16string& {
            return part.names[attribute.name];
        },
        part.values, part.bytes, out);
    shared_.damagedRows().delivered(DamagedRows::Table::Attributes, entry);
    return true;
}

} // namespace kto
