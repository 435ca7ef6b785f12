// What the window shows of the compare rows: a list of them, and the two sides of one.
#pragma once

#include "Directory.h"
#include "ListControl.h"
#include "StoreCompare.h"

#include <optional>
#include <string>

namespace tarnel {

// The rows into a list, in one batch: column 0 the DN, so the list's own order is the rows' (equal
// DNs keep the rows' order), and column 1 the kind, "value: NAME" for a value row. The rows get
// no record.
void FillCompareList(ListControl& list, const std::vector<Difference>& rows);
// A list row read back; nothing for a row not made by FillCompareList.
std::optional<Difference> DifferenceOfListRow(const ListControl& list, int row);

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
