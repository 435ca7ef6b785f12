// One attribute's values in all entries, read in one pass for a walk that reads that attribute
// alone from a good part of them: later reads of it in the hold are answered from what was read.
#pragma once

#include "BlockArray.h"
#include "ForwardReads.h"
#include "ReadAheadShared.h"
#include "StoreBackend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kto {

class ValuesAhead {
public:
    explicit ValuesAhead(ReadAheadShared& shared) noexcept : shared_(shared) {}

    // The attributes named `name` of `entry`, with their values, once the hold has read that
    // attribute alone from enough entries for the pass to pay; `out` is then not complete.
    // False when the query must answer.
    bool values(EntryId entry, std::u16string_view name, EntryContents& out);
    // The attributes read ahead and given back since.
    std::size_t givenBack() const noexcept { return attributes_.firstHeld(); }
    // A new hold: all is forgotten, the reads counted again.
    void forget() noexcept;

private:
    struct Attribute {
        std::uint32_t entry; // ids of 32 bits, as those of the entries read ahead
        std::uint16_t type;
        std::uint16_t flag;
        std::uint32_t firstValue;
        std::uint32_t valueCount;
    };

    bool readAll(std::u16string_view name);
    bool fromAhead(EntryId entry, EntryContents& out); // false: given back, ask the query
    void giveBackBelow(std::uint32_t entry);
    void clearRead() noexcept;

    static constexpr std::size_t kStepsOn = 8;

    ReadAheadShared& shared_;
    std::u16string name_; // whose reads are counted, or read ahead
    std::size_t reads_ = 0;
    bool ahead_ = false;
    ForwardReads forward_;
    std::size_t found_ = 0;            // in attributes_, just past the last entry asked for
    BlockArray<Attribute> attributes_; // in entry order
    BlockArray<ValueSpan> values_;
    BlockArray<std::uint8_t> bytes_;
    sqlite::Statement allValuesOf_;
};

} // namespace kto
