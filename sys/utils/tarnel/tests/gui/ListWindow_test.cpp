// The window's lists as a person uses them: a sort or filter of a long list leaves the window
// answering.
#include "WindowFixture.h"

#include "Icons.h"
#include "LabelOrder.h"
#include "ResourceIds.h"
#include "RowBatch.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <string>

namespace {

using tarnel::testing::pump;
using tarnel::testing::pumpUntil;
using tarnel::testing::WindowTest;

class ListWindowTest : public WindowTest {
protected:
    // The UIDs list holds `count` rows whose DNs are in another order than their UIDs.
    tarnel::WxListControl& fillUids(int count) {
        tarnel::WxListControl& list = *view->listControl(tarnel::kTabUids);
        tarnel::RowBatch rows;
        for (int i = 0; i < count; ++i) {
            const KTOString uid(static_cast<std::uint64_t>(i));
            const std::string dn = "ServerNeighborhoods/Zone" + std::to_string((i * 7919) % 977) +
                                   "/SRV" + std::to_string(count - i);
            rows.add(uid.view(), std::u16string(dn.begin(), dn.end()));
        }
        list.deleteAllRows();
        list.insertRows(std::move(rows));
        pump();
        return list;
    }

    // A real click on the tab strip's tab `tab`, found by where the strip says it is.
    void clickTab(int tab) {
        wxNotebook& strip = *view->tabStrip();
        for (int x = 2; x < strip.GetSize().x; x += 4) {
            for (int y = 2; y < 60; y += 4) {
                if (strip.HitTest(wxPoint(x, y)) == tab) {
                    wxUIActionSimulator input;
                    input.MouseMove(strip.ClientToScreen(wxPoint(x, y)));
                    pump();
                    input.MouseClick();
                    return;
                }
            }
        }
        FAIL() << "no tab " << tab << " on the strip";
    }
};

TEST_F(ListWindowTest, SortingALongListLeavesTheWindowAnsweringAndATabClickIsNotLost) {
    selectTab(tarnel::kTabUids);
    tarnel::WxListControl& list = fillUids(tarnel::WxListControl::kRowsWorkedAside + 10'000);
    frame->Raise();
    pump();

    view->SortList(tarnel::kTabUids, 1); // as a click on "Full DN Path" does
    // Back on the window's thread before the rows are in their new order.
    EXPECT_TRUE(list.viewPending());
    clickTab(tarnel::kTabContextIds);
    ASSERT_TRUE(pumpUntil([&] { return view->currentTab() == tarnel::kTabContextIds; }));
    ASSERT_TRUE(pumpUntil([&] { return !list.viewPending(); }));

    ASSERT_EQ(list.view().size(), list.rowCount());
    for (int i = 1; i < list.view().size(); ++i) {
        ASSERT_LE(tarnel::compareLabels(list.columnText(list.view().rowAt(i - 1), 1),
                                        list.columnText(list.view().rowAt(i), 1)),
                  0)
            << i;
    }
    // A filter typed meanwhile, and a refresh, drop the work in hand for their own.
    list.sortByColumn(1); // descending
    list.setFilter(u"zone12/");
    ASSERT_TRUE(pumpUntil([&] { return !list.viewPending(); }));
    EXPECT_EQ(list.view().sortDirection(), tarnel::RowView::Direction::Descending);
    ASSERT_GT(list.view().size(), 0);
    for (int i = 0; i < list.view().size(); ++i) {
        ASSERT_NE(list.columnText(list.view().rowAt(i), 1).find(u"Zone12/"),
                  std::u16string_view::npos);
    }
    list.sortByColumn(0);
    fillUids(tarnel::WxListControl::kRowsWorkedAside + 10);
    EXPECT_EQ(list.view().sortColumn(), -1);
    ASSERT_TRUE(pumpUntil([&] { return !list.viewPending(); }));
    EXPECT_GT(list.view().size(), 0);
    list.setFilter(u"");
}

} // namespace

namespace {

// The icons the panes show read on a dark theme: no pixel drawn is left near the background's
// lightness, and on a light theme they are the pictures as drawn.
TEST(IconsTest, ThePanesIconsReadOnADarkBackgroundAndStayAsDrawnOnALightOne) {
    const wxColour dark(0x30, 0x30, 0x30);
    const wxColour lightText(0xEE, 0xEE, 0xEE);
    const wxColour light(0xFF, 0xFF, 0xFF);
    for (const int id : {tarnel::res::kIconValue, tarnel::res::kIconAttribute,
                         tarnel::res::kIconEntry, tarnel::res::kIconFlaggedAttribute,
                         tarnel::res::kIconLockedEntry, tarnel::res::kIconPlaceholder}) {
        const wxImage asDrawn =
            tarnel::res::LoadIconBitmap(id, 16, light, *wxBLACK).ConvertToImage();
        const wxImage onDark =
            tarnel::res::LoadIconBitmap(id, 16, dark, lightText).ConvertToImage();
        ASSERT_TRUE(asDrawn.IsOk() && onDark.IsOk()) << id;
        int drawn = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (onDark.HasMask() && onDark.IsTransparent(x, y)) {
                    continue;
                }
                ++drawn;
                const wxColour pixel(onDark.GetRed(x, y), onDark.GetGreen(x, y),
                                     onDark.GetBlue(x, y));
                // WCAG's contrast ratio against the background: at least 3 for graphics.
                const double contrast =
                    (tarnel::res::Luminance(pixel) + 0.05) / (tarnel::res::Luminance(dark) + 0.05);
                EXPECT_GE(contrast, 3.0) << "icon " << id << " at " << x << "," << y;
            }
        }
        EXPECT_GT(drawn, 0) << id;
    }
    // On a light pane the picture is untouched.
    const wxBitmap plain(tarnel::res::LoadIconBitmap(tarnel::res::kIconValue, 16, light, *wxBLACK));
    const wxImage image = plain.ConvertToImage();
    EXPECT_EQ(image.GetRed(2, 4), 0); // the digits' black ink
}

} // namespace

namespace {

static_assert(tarnel::res::kCommandSortByFirstColumn == tarnel::CListCtrl::kSortByFirstColumn &&
                  tarnel::res::kCommandSortBySecondColumn ==
                      tarnel::CListCtrl::kSortByFirstColumn + 1,
              "the menu's Sort By commands are the ids the lists take");

// Every command of a list from the keyboard: Sort By's keys sort the list in front as header
// clicks do, and Shift+F10 opens the list's context menu.
TEST_F(ListWindowTest, SortByFromTheKeyboardAndTheContextMenuOnShiftF10) {
    selectTab(tarnel::kTabUids);
    tarnel::WxListControl& list = fillUids(300);
    focusPane();
    press('2', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return !list.viewPending(); }));
    EXPECT_EQ(list.view().sortColumn(), 1);
    EXPECT_EQ(list.view().sortDirection(), tarnel::RowView::Direction::Ascending);
    press('2', wxMOD_CONTROL);
    EXPECT_EQ(list.view().sortDirection(), tarnel::RowView::Direction::Descending);
    press('1', wxMOD_CONTROL);
    EXPECT_EQ(list.view().sortColumn(), 0);
    // The View menu holds them.
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->FindItem(tarnel::res::kCommandSortBySecondColumn), nullptr);

    // The context menu from the keyboard: the list is asked for it as by a right click.
    bool asked = false;
    long askedItem = -2;
    view->uidList()->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [&](wxListEvent& event) {
        asked = true;
        askedItem = event.GetIndex();
        // A modal menu would wait for a person; the test takes the request and stops there.
    });
    list.selectRows({list.view().rowAt(3)});
    focusPane();
    press(WXK_F10, wxMOD_SHIFT);
    EXPECT_TRUE(pumpUntil([&] { return asked; }));
    EXPECT_EQ(askedItem, 3);
}

} // namespace
