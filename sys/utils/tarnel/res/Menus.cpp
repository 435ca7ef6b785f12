#include "Menus.h"

#include "ResourceIds.h"
#include "Strings.h"

namespace tarnel::res {

wxMenuBar* CreateMainMenu() {
    auto* file = new wxMenu;
    file->Append(kCommandOpenStore, "&Open Store...\tCtrl+O",
                 "Open a store file as the main store");
    file->Append(kCommandOpenCacheStore, "Open &Cache Store...",
                 "Open a store file as the local host cache");
    file->AppendSeparator();
    file->Append(kCommandExportPane, "&Export Pane...\tCtrl+E",
                 "Write the pane in front to a CSV or JSON file");
    file->AppendSeparator();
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

    auto* view = new wxMenu;
    view->AppendCheckItem(kCommandDetails, "&Details\tF4", "Show or hide the details panel");
    view->Append(kCommandStatistics, "&Statistics\tCtrl+I",
                 "Count what the subtree below the selected entry holds");

    auto* tool = new wxMenu;
    // The key is written out with spaces, not a tab, so the menu draws it as part of the text
    // and the accelerator table alone binds F5.
    tool->Append(kCommandRefresh, "Refresh      F5");
    auto* help = new wxMenu;
    help->Append(kCommandAbout, "&About Tarnel...", PromptHelp(kStringAboutPrompt));
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(tool, "T&ool");
    bar->Append(help, "&Help");
    return bar;
}

wxAcceleratorTable CreateMainAccelerators() {
    wxAcceleratorEntry entries[1];
    entries[0].Set(wxACCEL_NORMAL, WXK_F5, kCommandRefresh);
    return wxAcceleratorTable(1, entries);
}

} // namespace tarnel::res
