// When a hold's reads one by one have come to cost more than one pass over a whole table.
#pragma once

#include "KtoSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kto {

// Reading a table whole costs a pass over it; it pays once a hold has read a thirty-second of
// the store's entries one by one, and never for fewer than kFewReads reads. Each backend asks
// it about its own count of reads (searches, or one attribute's reads); the store's largest id
// is asked for once a hold, and only by a hold that has read that many.
class ReadWholeRule {
public:
    static constexpr std::size_t kFewReads = 1024;
    static constexpr std::int64_t kFraction = 32;

    // The reads after which a whole read pays. `largestId(std::int64_t&)` gives the store's
    // largest entry id as a status; a failure is passed on, and asked again next time.
    template <typename LargestId>
    KTO_STATUS readsBeforeWhole(LargestId&& largestId, std::size_t& reads) {
        if (after_ == 0) {
            std::int64_t largest = 0;
            if (const KTO_STATUS status = largestId(largest); status != KTO_OK) {
                return status;
            }
            after_ =
                std::max(kFewReads,
                         static_cast<std::size_t>(std::max<std::int64_t>(largest, 0) / kFraction));
        }
        reads = after_;
        return KTO_OK;
    }

    // Whether `asked` reads one by one make the whole read pay now.
    template <typename LargestId>
    KTO_STATUS due(std::size_t asked, LargestId&& largestId, bool& now) {
        now = false;
        if (asked < kFewReads) {
            return KTO_OK;
        }
        std::size_t reads = 0;
        if (const KTO_STATUS status = readsBeforeWhole(largestId, reads); status != KTO_OK) {
            return status;
        }
        now = asked >= reads;
        return KTO_OK;
    }

    // A new hold: the store may have grown.
    void forget() noexcept { after_ = 0; }

private:
    std::size_t after_ = 0;
};

} // namespace kto
