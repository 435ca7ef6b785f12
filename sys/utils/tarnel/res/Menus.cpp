/*
 * Builds the main menu bar, the accelerator table that goes with it, and the items of the context
 * menus for the tree and for lists. Menu items and accelerators carry only command ids, and the
 * same command has the same id wherever it appears; nothing is carried out here. In the menu bar,
 * a key written after a tab in a label is bound by the toolkit, while the keys in
 * CreateMainAccelerators work only once the window installs that table too.
 */
#include "Menus.h"

#include "ResourceIds.h"
#include "Strings.h"

#include <iterator>

namespace tarnel::res {

// The bar comes back on the heap for a frame to take over. Each menu belongs to the bar, and each
// submenu to its menu, once it is appended, so none of them is deleted here.
wxMenuBar* CreateMainMenu() {
    auto* file = new wxMenu;
    file->Append(kCommandOpenStore, "&Open Store...\tCtrl+O",
                 "Open a store file as the main store");
    file->Append(kCommandOpenCacheStore, "Open &Cache Store...",
                 "Open a store file as the local host cache");
    // The submenu starts out empty. RecentStoresMenu finds it again by this command id, so the id
    // has to stay on the item that holds the submenu.
    file->Append(kCommandRecentStores, "&Recent Stores", new wxMenu,
                 "Open a store opened before as the main store (with Shift: as the cache)");
    file->AppendSeparator();
    file->Append(kCommandExportPane, "&Export Pane...\tCtrl+E",
                 "Write the pane in front to a CSV or JSON file");
    AppendExportSubtree(*file);
    file->AppendSeparator();
    // The toolkit's own id, unlike the others, lets it put Quit where the platform expects it,
    // such as the application menu on macOS.
    file->Append(wxID_EXIT, "&Quit\tCtrl+Q", "Quit the application");

    auto* edit = new wxMenu;
    edit->Append(kCommandCopy, "&Copy\tCtrl+C", "Copy the selected node or rows");
    edit->Append(kCommandCopyDn, "Copy &DN\tCtrl+Shift+C", "Copy the full DN of the selection");
    edit->Append(kCommandCopyValueHex, "Copy Value as &Hex",
                 "Copy all bytes of the selected value");
    edit->AppendSeparator();
    edit->Append(kCommandFind, "&Find...\tCtrl+F", "Find in the pane in front");
    edit->Append(kCommandFindNext, "Find &Next\tF3");
    edit->Append(kCommandFindPrevious, "Find &Previous\tShift+F3");
    edit->Append(kCommandGoToDn, "&Go to DN...\tCtrl+L", "Open the tree at an entry");
    // The search of a whole store.
    edit->Append(kCommandSearchStore, "&Search Store...\tCtrl+Shift+F",
                 "Find the entries of a store by name, class or value");
    edit->Append(kCommandBack, "&Back\tAlt+Left", "Go back to the entry shown before");
    edit->Append(kCommandForward, "For&ward\tAlt+Right", "Go forward again");

    auto* view = new wxMenu;
    view->AppendCheckItem(kCommandDetails, "&Details\tF4", "Show or hide the details panel");
    view->Append(kCommandDetailsWider, "Details &Wider\tAlt+Shift+Left",
                 "Give the details panel more of the window");
    view->Append(kCommandDetailsNarrower, "Details &Narrower\tAlt+Shift+Right",
                 "Give the details panel less of the window");
    view->Append(kCommandStatistics, "&Statistics\tCtrl+I",
                 "Count what the subtree below the selected entry holds");
    // The list in front sorted from the keyboard, as a click on the column's header sorts it.
    auto* sortBy = new wxMenu;
    // The list with the focus reads these ids as a run, one column each from
    // CListCtrl::kSortByFirstColumn on, so they must stay consecutive and in column order.
    sortBy->Append(kCommandSortByFirstColumn, "&First Column\tCtrl+1",
                   "Sort the list by its first column; again to reverse");
    sortBy->Append(kCommandSortBySecondColumn, "&Second Column\tCtrl+2",
                   "Sort the list by its second column; again to reverse");
    view->AppendSubMenu(sortBy, "Sort &By");
    // The key is the numeric keypad's, which the menu cannot name: the accelerator table binds it.
    view->Append(kCommandExpandAllBelow, "Expand All &Below      Num *",
                 "Open every entry below the selected one");

    auto* tool = new wxMenu;
    // The key is written out with spaces, not a tab, so the menu draws it as part of the text
    // and the accelerator table alone binds F5.
    tool->Append(kCommandRefresh, "Refresh      F5");
    auto* help = new wxMenu;
    help->Append(kCommandAbout, "&About Tarnel...", PromptHelp(kStringAboutPrompt));
    auto* bar = new wxMenuBar;
    // The titles' access keys are F, E, V, O and H; a further menu needs a letter not among them.
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(tool, "T&ool");
    bar->Append(help, "&Help");
    return bar;
}

// These keys send the same ids as the menu items, so a key and its item arrive as one command. The
// table's length is the array's, so the array must be exactly as long as the entries set: a slot
// left unset would go into the table as well.
wxAcceleratorTable CreateMainAccelerators() {
    wxAcceleratorEntry entries[2];
    entries[0].Set(wxACCEL_NORMAL, WXK_F5, kCommandRefresh);
    entries[1].Set(wxACCEL_NORMAL, WXK_NUMPAD_MULTIPLY, kCommandExpandAllBelow);
    return wxAcceleratorTable(static_cast<int>(std::size(entries)), entries);
}

// The search goes by id and reaches into the menus, so renaming or moving the item does not break
// it. The result is null when the bar lacks the item or the item has no submenu; otherwise the bar
// still owns it.
wxMenu* RecentStoresMenu(wxMenuBar& bar) {
    wxMenuItem* item = bar.FindItem(kCommandRecentStores);
    return item ? item->GetSubMenu() : nullptr;
}

// Adds to the end of a menu the caller owns, after whatever it already holds.
void AppendTreeContextItems(wxMenu& menu) {
    menu.Append(kCommandCopy, "&Copy\tCtrl+C");
    menu.Append(kCommandCopyDn, "Copy &DN\tCtrl+Shift+C");
    menu.Append(kCommandCopyValueHex, "Copy Value as &Hex");
    menu.Append(kCommandExpandAllBelow, "&Expand All Below");
    menu.Append(kCommandStatistics, "&Statistics\tCtrl+I");
    AppendExportSubtree(menu);
    menu.AppendSeparator();
    menu.Append(kCommandRefresh, "&Refresh\tF5");
}

// Leaves out what the tree's menu offers beyond this: copying a value as hex, expanding and
// exporting a subtree.
void AppendListContextItems(wxMenu& menu) {
    menu.Append(kCommandCopy, "&Copy\tCtrl+C");
    menu.Append(kCommandCopyDn, "Copy &DN\tCtrl+Shift+C");
    menu.Append(kCommandStatistics, "&Statistics\tCtrl+I");
    menu.AppendSeparator();
    menu.Append(kCommandRefresh, "&Refresh\tF5");
}

// Shared by the File menu and the tree's context menu, so that the label and help text are the
// same in both.
void AppendExportSubtree(wxMenu& menu) {
    menu.Append(kCommandExportSubtree, "Export &Subtree...",
                "Write everything below the selected entry, read from the store, to a text, CSV "
                "or JSON file");
}

} // namespace tarnel::res
