#include "Menus.h"

#include "ResourceIds.h"
#include "Strings.h"

namespace tarnel::res {

wxMenuBar* CreateMainMenu() {
    auto* tool = new wxMenu;
    // The key is written out with spaces, not a tab, so the menu draws it as part of the text
    // and the accelerator table alone binds F5.
    tool->Append(kCommandRefresh, "Refresh      F5");
    auto* help = new wxMenu;
    help->Append(kCommandAbout, "&About Tarnel...", PromptHelp(kStringAboutPrompt));
    auto* bar = new wxMenuBar;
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
