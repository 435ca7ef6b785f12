// Getting around without the window: the places gone to, and how far a DN resolves.
#include "DnResolve.h"
#include "History.h"

#include "KtoDirect.h"
#include "TestStore.h"

#include <gtest/gtest.h>

namespace {

using tarnel::History;
using tarnel::VisitedPlace;

// Traced: the second A is dropped, so the places are 0:A, 0:B, 1:B with the last one current. Two
// steps back reach 0:A, a third fails and leaves the position alone, which is why forward then
// gives 0:B. Visiting C from there replaces 1:B.
TEST(History, BackAndForwardRetraceThePlacesAndANewVisitDropsWhatLayAhead) {
    History history;
    EXPECT_FALSE(history.back());
    history.visit({0, u"A"});
    history.visit({0, u"A"}); // the same place again is no new step
    history.visit({0, u"B"});
    history.visit({1, u"B"}); // another tree's entry of that DN is
    EXPECT_EQ(history.back(), (VisitedPlace{0, u"B"}));
    EXPECT_EQ(history.back(), (VisitedPlace{0, u"A"}));
    EXPECT_FALSE(history.back());
    EXPECT_EQ(history.forward(), (VisitedPlace{0, u"B"}));
    history.visit({0, u"C"});
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(history.back(), (VisitedPlace{0, u"B"}));
    EXPECT_EQ(history.forward(), (VisitedPlace{0, u"C"}));
}

TEST(History, KeepsTheNewestPlacesAndForgetsATabsOwn) {
    History history;
    // Tabs alternate and the last character differs each time, so no visit repeats the one before
    // it and the five oldest places are pushed out.
    for (std::size_t i = 0; i < History::kMostPlaces + 5; ++i) {
        history.visit({static_cast<std::int32_t>(i % 2), std::u16string(1, u'a') + char16_t(i)});
    }
    std::size_t steps = 0;
    while (history.back()) {
        ++steps;
    }
    // One less than the limit, because the current place is itself one of those kept.
    EXPECT_EQ(steps, History::kMostPlaces - 1);
    // The walk ended on the oldest kept place, i = 5, which belongs to tab 1. One step forward
    // lands on i = 6 of tab 0, so forgetting tab 1 removes everything before the current place but
    // not the place itself.
    history.forward();
    history.forgetTab(1);
    ASSERT_NE(history.current(), nullptr);
    EXPECT_EQ(history.current()->tab, 0);
    EXPECT_FALSE(history.back()); // the oldest kept place of tab 0 is the first
    history.forgetTab(0);
    EXPECT_EQ(history.current(), nullptr);
    EXPECT_FALSE(history.forward());
}

class DnResolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The escaped slash makes usr\/share one top-level name beside usr, not a child of it.
        kto::testing::StoreBuilder(dir / "store.db")
            .entry("usr")
            .entry("usr/lib")
            .entry("usr\\/share")
            .entry("usr\\/share/doc")
            .entry("etc")
            .write();
        // The location must be set before the open, which names no source of its own.
        ASSERT_EQ(
            KTO_SetDataSourceLocation(nullptr, ("sqlite:" + (dir / "store.db").string()).c_str()),
            KTO_OK);
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    }
    void TearDown() override {
        // Closed while the store file still exists: the temporary directory goes only when the
        // members are destroyed.
        directory.CloseDataSource();
        KTO_SetDataSourceLocation(nullptr, nullptr);
    }
    kto::testing::TempDir dir;
    KTO_PS_Directory directory;
};

// The count is of leading names that were found: usr/lib/x gives 2, opt gives 0. A DN ending in a
// lone backslash does not parse, so it gives 0 although etc exists. A DN that resolves whole has
// no text.
TEST_F(DnResolveTest, SaysHowFarADnResolvedAndWhichNeighboursNameAnEntryAsOne) {
    const struct {
        const char16_t* dn;
        std::size_t resolved;
        const char16_t* text;
    } cases[] = {
        {u"usr/lib", 2, u""},
        {u"usr/share", 1,
         u"\u201Cusr\u201D has no child \u201Cshare\u201D; did you mean "
         u"\u201Cusr\\/share\u201D?"},
        {u"usr/share/doc", 1,
         u"\u201Cusr\u201D has no child \u201Cshare\u201D; did you mean "
         u"\u201Cusr\\/share/doc\u201D?"},
        {u"usr/lib/x", 2, u"\u201Cusr/lib\u201D has no child \u201Cx\u201D"},
        {u"opt", 0, u"The store has no top-level entry \u201Copt\u201D"},
        {u"etc\\", 0, u"Not a DN: \u201Cetc\\\u201D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dn, c.dn + std::char_traits<char16_t>::length(c.dn)));
        const tarnel::DnResolution resolution = tarnel::ResolveDn(directory, c.dn);
        EXPECT_EQ(resolution.resolved, c.resolved);
        EXPECT_EQ(tarnel::UnresolvedDnText(resolution, c.dn), c.text);
    }
}

} // namespace
