#include "ReadAheadShared.h"

namespace kto {

KTO_STATUS ReadAheadShared::largestId(std::int64_t& largest) {
    largest = 0;
    if (largestId_ || largestId_.prepare(db_, "SELECT max(id) FROM entries") == SQLITE_OK) {
        if (largestId_.step() == SQLITE_ROW) {
            largest = largestId_.int64(0);
        }
        largestId_.reset();
    }
    return KTO_OK;
}

std::size_t ReadAheadShared::readsBeforeWhole() {
    std::size_t reads = ReadWholeRule::kFewReads;
    rule_.readsBeforeWhole([this](std::int64_t& largest) { return largestId(largest); }, reads);
    return reads;
}

bool ReadAheadShared::wholeDue(std::size_t asked) {
    bool now = false;
    rule_.due(
        asked, [this](std::int64_t& largest) { return largestId(largest); }, now);
    return now;
}

} // namespace kto
