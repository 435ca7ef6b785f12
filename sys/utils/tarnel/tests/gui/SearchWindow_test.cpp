// The Search tab in the running window: from the keyboard, over a store large enough to see its
// rows come while it reads, and over a small one against the headless front end's rows.
#include "Generator.h"
#include "LabelOrder.h"
#include "ResourceIds.h"
#include "TestStore.h"
#include "WindowFixture.h"
#include "WxListControl.h"
#include "WxText.h"

#include <wx/textctrl.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tarnel::testing;

const std::filesystem::path& largeStore() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path target =
            std::filesystem::path(TARNEL_TEST_STORE_DIR) / "walk-300000.db";
        if (!std::filesystem::exists(target)) {
            std::filesystem::path partial = target;
            partial += ".partial";
            ktostore::GenerateOptions options;
            options.entries = 300'000;
            options.overwrite = true;
            ktostore::generateStore(partial, options);
            std::filesystem::rename(partial, target); // whole, or not there
        }
        return target;
    }();
    return path;
}

class SearchWindowTest : public StoreWindowTest {
protected:
    tarnel::WxListControl& found() const { return *view->listControl(tarnel::kTabSearch); }
    wxTextCtrl& query() const { return *static_cast<wxTextCtrl*>(view->searchQuery()); }

    // Ctrl+Shift+F from the pane in front, the query typed, then Enter.
    void search(const char* text) {
        focusPane();
        press('F', wxMOD_CONTROL | wxMOD_SHIFT);
        ASSERT_TRUE(pumpUntil([&] { return query().HasFocus(); }));
        ASSERT_EQ(view->currentTab(), tarnel::kTabSearch);
        // Words are typed; a filter's punctuation is put in whole, as a paste would.
        if (std::string(text).find_first_of("()=*&|!") == std::string::npos) {
            typeText(text);
        } else {
            query().ChangeValue(text);
        }
        press(WXK_RETURN);
    }

    wxString selectedLabel(tarnel::CTreeCtrl* tree) const {
        const wxTreeItemId item = tree->GetSelection();
        return item.IsOk() ? tree->GetItemText(item) : wxString();
    }
};

TEST_F(SearchWindowTest, RowsComeWhileTheSearchReadsEscStopsItAndARowOpensInTheTree) {
    ASSERT_TRUE(openStore(largeStore().string(), false));
    search("FTA");
    // Rows show before the walk has read the whole store.
    ASSERT_TRUE(pumpUntil([&] { return found().rowCount() > 0; })) << status();
    EXPECT_TRUE(view->walkRunning());
    ASSERT_TRUE(pumpUntil([&] { return status().Contains("matched so far"); })) << status();
    // Esc stops it; what it found so far stays.
    press(WXK_ESCAPE);
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }));
    EXPECT_TRUE(status().StartsWith("Search: cancelled after ")) << status();
    EXPECT_GT(found().rowCount(), 0);

    // Below a base, read whole and sorted by DN, as the lists are.
    auto* base =
        wxDynamicCast(wxWindow::FindWindowById(tarnel::res::kSearchBase, frame), wxTextCtrl);
    ASSERT_NE(base, nullptr);
    base->ChangeValue("ServerNeighborhoods/Zone002");
    search("SRV");
    ASSERT_TRUE(pumpUntil([&] { return !view->walkRunning(); }, std::chrono::seconds(60)));
    const int total = found().rowCount();
    ASSERT_GT(total, 10) << status();
    EXPECT_TRUE(status().StartsWith(wxString::Format("Search: %d matched, ", total))) << status();
    for (int row = 1; row < total; ++row) {
        ASSERT_LT(tarnel::compareLabels(found().columnText(row - 1, 0), found().columnText(row, 0)),
                  0);
    }

    // Enter on a row opens its entry in the tree of the store searched.
    const std::u16string dn(found().columnText(5, 0));
    found().selectRows({5});
    focusPane();
    press(WXK_RETURN);
    ASSERT_EQ(view->currentTab(), tarnel::kTabDirectory);
    const std::u16string name = dn.substr(dn.rfind(u'/') + 1);
    EXPECT_TRUE(selectedLabel(view->mainTree()).StartsWith(tarnel::toWx(name) + "["))
        << selectedLabel(view->mainTree());
}

TEST_F(SearchWindowTest, ABadFilterSaysWhereAndRunsNothing) {
    kto::testing::TempDir dir;
    kto::testing::StoreBuilder(dir / "main.db").entry("Only", "CLASS-Test").write();
    ASSERT_TRUE(openStore((dir / "main.db").string(), false));
    search("(&(name=a)");
    EXPECT_FALSE(view->walkRunning());
    EXPECT_EQ(status(), "Search: filter: expected ')' at column 11");
    EXPECT_EQ(found().rowCount(), 0);
}

// The headless front end's rows for the same search, as text.
std::string dumpRows(const std::string& store, const std::string& filter, const std::string& base) {
    const std::string command = std::string(TARNEL_DUMP_EXE) + " --store '" + store +
                                "' --search '" + filter + "' --base '" + base + "' --scope sub";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

TEST_F(SearchWindowTest, TheWindowsRowsAreTheDumpsBelowTheSelectedEntry) {
    kto::testing::TempDir dir;
    kto::testing::StoreBuilder(dir / "main.db")
        .entry("Sites", "CLASS-Container")
        .entry("Sites/North", "CLASS-Site")
        .text("Description", "north wing")
        .entry("Sites/North/SRV1", "CLASS-Server")
        .text("Description", "the north server")
        .entry("Sites/South", "CLASS-Site")
        .text("Description", "south wing")
        .write();
    ASSERT_TRUE(openStore((dir / "main.db").string(), false));
    // The base is the entry selected in the tree.
    selectTab(tarnel::kTabDirectory);
    ASSERT_TRUE(view->GoToDn(u"Sites"));
    const char* filter = "(|(Description=*north*)(class=CLASS-Site))";
    search(filter);
    waitForWalk();
    std::string rows;
    tarnel::CListCtrl& list = *view->searchList();
    for (long item = 0; item < list.GetItemCount(); ++item) {
        rows += list.GetItemText(item, 0).ToStdString() + "\t" +
                list.GetItemText(item, 1).ToStdString() + "\t" +
                list.GetItemText(item, 2).ToStdString() + "\n";
    }
    EXPECT_EQ(rows, "Sites/North\tCLASS-Site\tDescription=north wing\n"
                    "Sites/North/SRV1\tCLASS-Server\tDescription=the north server\n"
                    "Sites/South\tCLASS-Site\t\n");
    EXPECT_EQ(rows, dumpRows((dir / "main.db").string(), filter, "Sites"));
}

} // namespace
