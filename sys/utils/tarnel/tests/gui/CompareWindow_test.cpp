// The Compare tab and a subtree's statistics in the running window, over a main store and a
// cache built by the test with one difference of each common kind.
#include "DetailsPanel.h"
#include "ResourceIds.h"
#include "TestStore.h"
#include "WindowFixture.h"
#include "WxText.h"

#include <fstream>
#include <sstream>

namespace {

using namespace tarnel::testing;
using kto::testing::StoreBuilder;

class CompareWindowTest : public StoreWindowTest {
protected:
    void SetUp() override {
        StoreWindowTest::SetUp();
        for (const bool isCache : {false, true}) {
            StoreBuilder b(dir / (isCache ? "lhc.db" : "main.db"));
            b.entry("Shared", "CLASS-Container").text("Name", "shared");
            b.entry("Shared/Changed").text("Colour", isCache ? "blue" : "red");
            b.entry("Shared/Same").text("Colour", "green");
            b.entry(isCache ? "Shared/CacheOnly" : "Shared/MainOnly");
            b.write();
        }
        ASSERT_TRUE(openStore((dir / "main.db").string(), false));
        ASSERT_TRUE(openStore((dir / "lhc.db").string(), true));
    }
    tarnel::WxListControl& compareRows() const { return *view->listControl(tarnel::kTabCompare); }
    // The row whose kind column reads `kind`.
    int rowOfKind(const char16_t* kind) const {
        for (int row = 0; row < compareRows().rowCount(); ++row) {
            if (compareRows().columnText(row, 1) == kind) {
                return row;
            }
        }
        return -1;
    }
    wxString selectedLabel(tarnel::CTreeCtrl* tree) const {
        const wxTreeItemId item = tree->GetSelection();
        return item.IsOk() ? tree->GetItemText(item) : wxString();
    }
    void compare() {
        selectTab(tarnel::kTabCompare);
        pressF5();
        pump();
        waitForWalk();
    }

    kto::testing::TempDir dir;
};

TEST_F(CompareWindowTest, F5ListsTheDifferencesAndARowLeadsToItsEntryInEitherTree) {
    selectTab(tarnel::kTabCompare);
    EXPECT_TRUE(view->compareList()->IsShown());
    EXPECT_EQ(view->compareList()->emptyText(),
              "Press F5 to compare the local host cache with the main store");
    EXPECT_TRUE(status().StartsWith("Compare: press F5")) << status();

    compare();
    ASSERT_EQ(rows(view->compareList()), 3) << status();
    EXPECT_TRUE(status().StartsWith("Compare: 3 differences, ")) << status();
    // Sorted by DN, as the lists are.
    EXPECT_EQ(compareRows().columnText(0, 0), u"Shared/CacheOnly");
    EXPECT_EQ(compareRows().columnText(0, 1), u"only in cache");
    EXPECT_EQ(compareRows().columnText(1, 0), u"Shared/Changed");
    EXPECT_EQ(compareRows().columnText(1, 1), u"value: Colour");
    EXPECT_EQ(compareRows().columnText(2, 0), u"Shared/MainOnly");
    EXPECT_EQ(compareRows().columnText(2, 1), u"only in main");

    // The details show both sides of the selected difference next to each other.
    view->ShowDetails(true);
    compareRows().selectRows({rowOfKind(u"value: Colour")});
    pump();
    ASSERT_TRUE(view->details()->showsSides());
    const wxString left = view->details()->textCtrl()->GetValue();
    const wxString right = view->details()->rightCtrl()->GetValue();
    EXPECT_TRUE(left.Contains("main store")) << left;
    EXPECT_TRUE(right.Contains("local host cache")) << right;
    EXPECT_TRUE(left.Contains("72 00 65 00 64 00")) << left;   // "red"
    EXPECT_TRUE(right.Contains("62 00 6c 00 75 00")) << right; // "blue"

    // Enter: the Directory tree; Shift+Enter: the LHC tree.
    focusPane();
    press(WXK_RETURN);
    ASSERT_EQ(view->currentTab(), tarnel::kTabDirectory);
    EXPECT_TRUE(selectedLabel(view->mainTree()).StartsWith("Changed["))
        << selectedLabel(view->mainTree());
    EXPECT_FALSE(view->details()->showsSides());

    selectTab(tarnel::kTabCompare);
    EXPECT_EQ(rows(view->compareList()), 3); // the tab keeps its rows
    compareRows().selectRows({rowOfKind(u"value: Colour")});
    focusPane();
    press(WXK_RETURN, wxMOD_SHIFT);
    ASSERT_EQ(view->currentTab(), tarnel::kTabLhc);
    EXPECT_TRUE(selectedLabel(view->cacheTree()).StartsWith("Changed["));

    // An entry only the cache has shows in the LHC tree, whichever way.
    selectTab(tarnel::kTabCompare);
    compareRows().selectRows({rowOfKind(u"only in cache")});
    focusPane();
    press(WXK_RETURN);
    ASSERT_EQ(view->currentTab(), tarnel::kTabLhc);
    EXPECT_TRUE(selectedLabel(view->cacheTree()).StartsWith("CacheOnly["));

    // Exported as the tool writes it.
    selectTab(tarnel::kTabCompare);
    ASSERT_TRUE(view->ExportPane((dir / "compare.csv").string()));
    std::ifstream csv(dir / "compare.csv");
    std::stringstream written;
    written << csv.rdbuf();
    EXPECT_EQ(written.str(), "kind,dn,attribute\r\n"
                             "only in cache,Shared/CacheOnly,\r\n"
                             "value,Shared/Changed,Colour\r\n"
                             "only in main,Shared/MainOnly,\r\n");
}

TEST_F(CompareWindowTest, ACacheThatWillNotOpenIsSaidAndTheListStaysEmpty) {
    std::ofstream(dir / "junk.db") << "not a store\n";
    // Named as on the command line: File > Open would keep the cache that opens.
    ASSERT_EQ(KTO_SetDataSourceLocation(kto::names::kLocalHostCache,
                                        ("sqlite:" + (dir / "junk.db").string()).c_str()),
              KTO_OK);
    compare();
    EXPECT_EQ(rows(view->compareList()), 0);
    EXPECT_TRUE(status().StartsWith("Compare: the local host cache could not be opened: "))
        << status();
    EXPECT_FALSE(view->compareList()->emptyText().empty());
}

TEST_F(CompareWindowTest, StatisticsOfTheSelectedEntryShowInTheDetailsPanel) {
    selectTab(tarnel::kTabDirectory);
    ASSERT_TRUE(view->GoToDn(u"Shared"));
    focusPane();
    press('I', wxMOD_CONTROL);
    waitForWalk();
    ASSERT_TRUE(view->detailsShown());
    const wxString text = view->details()->text();
    EXPECT_TRUE(text.StartsWith("Below: Shared\nEntries: 3\nDepth: 1\n")) << text;
    EXPECT_TRUE(text.Contains("  3  CLASS-Test")) << text;
    EXPECT_TRUE(status().StartsWith("Statistics of Shared: 3 entries in ")) << status();

    // From a list row too: the entry of the row's DN in the main store.
    compare();
    compareRows().selectRows({rowOfKind(u"only in main")});
    view->ShowStatistics();
    waitForWalk();
    EXPECT_TRUE(view->details()->text().StartsWith("Below: Shared/MainOnly\nEntries: 0\n"))
        << view->details()->text();
}

} // namespace
