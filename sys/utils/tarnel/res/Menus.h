// The menu bar and the accelerator table of the main frame.
#pragma once

#include <wx/accel.h>
#include <wx/menu.h>

namespace tarnel::res {

// Menu 128 (menu 129 is the same): "T&ool" with Refresh, "&Help" with About; before them File,
// Edit and View.
wxMenuBar* CreateMainMenu();
// Accelerator table 128: F5 gives the Refresh command, the keypad's * Expand All Below.
wxAcceleratorTable CreateMainAccelerators();
// File > Recent Stores, which the file history fills.
wxMenu* RecentStoresMenu(wxMenuBar& bar);

// The context menus of a tree and of a list: the pane's commands, then Refresh.
void AppendTreeContextItems(wxMenu& menu);
void AppendListContextItems(wxMenu& menu);
// "Export Subtree...": in the File menu and in a tree's context menu.
void AppendExportSubtree(wxMenu& menu);

} // namespace tarnel::res
