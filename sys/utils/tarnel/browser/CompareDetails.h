// What the details panel shows of a compare row: the two sides of the difference.
#pragma once

#include "Directory.h"
#include "StoreCompare.h"

#include <string>

namespace tarnel {

struct DifferenceSides {
    std::u16string mainSide; // the panel's text, line by line
    std::u16string cacheSide;
};

// Reads the row's entry again from each store: its DN, class, tag, key and attribute names, and
// for a "value" row that attribute's type code, flag word and every value as a hex dump (cut as
// the panel cuts values). A side without the entry says so.
DifferenceSides DescribeDifference(const Difference& row, KTO_DIR_ServiceInterface& mainStore,
                                   KTO_DIR_ServiceInterface& cache);

} // namespace tarnel
