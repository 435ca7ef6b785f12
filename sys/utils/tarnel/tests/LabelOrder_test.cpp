// The one order of labels and rows.
#include "LabelOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LabelOrder, CaseInsensitiveThenCodeUnitWithSpacesFirst) {
    const std::vector<std::u16string> sorted = {u" Attr", u" attr",  u" zeta", u"0x1",  u"Alpha",
                                                u"alpha", u"alpha2", u"Beta",  u"beta", u"Zulu",
                                                u"zulu",  u"Ärger",  u"ärger", u"€"};
    // Only neighbours are compared, in both directions, so a new label must go exactly where it
    // sorts. "Alpha" and "alpha" tie when case is ignored, and then the code unit decides: 0x41
    // before 0x61.
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(tarnel::compareLabels(sorted[i], sorted[i + 1]), 0) << i << " before " << i + 1;
        EXPECT_GT(tarnel::compareLabels(sorted[i + 1], sorted[i]), 0);
    }
    EXPECT_EQ(tarnel::compareLabels(u"Same", u"Same"), 0);
}

} // namespace
