// Every fixed id of the program: resources, commands, controls, status-bar panes, strings.
#pragma once

#include <wx/defs.h>

namespace tarnel::res {

// Templates, menus, accelerators and icons.
inline constexpr int kMainFrame = 128;    // menu, accelerator table, icon, strings
inline constexpr int kDocumentType = 129; // menu (the same as 128), document icon and string
inline constexpr int kAboutBox = 100;
inline constexpr int kTabViewForm = 102;

// Commands, by their numbers in the resources.
inline constexpr int kRefreshCommand = 32772;
inline constexpr int kAboutCommand = 57664; // the framework's "about" command

// The toolkit takes ids below 32767 only, so each of these numbers travels under an id made of
// its low bits in a block of its own, clear of the toolkit's and the controls' ids.
constexpr int toolkitId(int resourceNumber) {
    return 0x4000 | (resourceNumber & 0x3FFF);
}
inline constexpr int kCommandRefresh = toolkitId(kRefreshCommand);
inline constexpr int kCommandAbout = toolkitId(kAboutCommand);
static_assert(kCommandRefresh != kCommandAbout && kCommandAbout < 0x7FFF);

// Commands of the File, Edit and View menus and of the context menus. Numbered in a block of
// their own, clear of the toolkit's ids and of the two numbered commands above.
enum Command : int {
    kCommandOpenStore = 0x7000,
    kCommandOpenCacheStore,
    kCommandExportPane,
    kCommandCopy,
    kCommandCopyDn,
    kCommandCopyValueHex,
    kCommandFind,
    kCommandFindNext,
    kCommandFindPrevious,
    kCommandGoToDn,
    kCommandExpandAllBelow,
    kCommandDetails,
    kCommandCloseFind,
    kCommandStatistics,
    kCommandExportSubtree,
    kCommandLast = kCommandExportSubtree
};
static_assert(kCommandOpenStore > kCommandRefresh && kCommandOpenStore > kCommandAbout &&
              kCommandLast < 0x7FFF);

// Controls of the form.
inline constexpr int kContextList = 1000;
inline constexpr int kTabStrip = 1003;
inline constexpr int kMainTree = 1004;
inline constexpr int kCacheTree = 1011;
inline constexpr int kUidList = 1013;
inline constexpr int kCompareList = 1014;

// Windows of the main frame around the form: the splitter that holds it, the details panel
// beside it and the find bar below.
inline constexpr int kFormSplitter = 1100;
inline constexpr int kDetailsPanel = 1101;
inline constexpr int kFindBar = 1102;

// The status bar; its indicator panes are named by their strings (Strings.h).
inline constexpr int kStatusBarNumber = 59393;
inline constexpr int kStatusBar = toolkitId(kStatusBarNumber);

// Icons of the browser's image list, and the one in the resources that it does not load.
inline constexpr int kIconPlaceholder = 139;
inline constexpr int kIconValue = 140;
inline constexpr int kIconEntry = 141;
inline constexpr int kIconAttribute = 142;
inline constexpr int kIconTree = 143;
inline constexpr int kIconConsole = 144;
inline constexpr int kIconTiles = 145;
inline constexpr int kIconSearch = 146;
inline constexpr int kIconLockedEntry = 148;
inline constexpr int kIconFlaggedAttribute = 149;

// None of them may fall in the toolkit's own range of ids.
constexpr bool clearOfToolkit(int id) {
    return id < wxID_LOWEST || id > wxID_HIGHEST;
}
static_assert(clearOfToolkit(kCommandRefresh) && clearOfToolkit(kCommandAbout));
static_assert(clearOfToolkit(kContextList) && clearOfToolkit(kTabStrip) &&
              clearOfToolkit(kMainTree) && clearOfToolkit(kCacheTree) && clearOfToolkit(kUidList) &&
              clearOfToolkit(kCompareList));
static_assert(clearOfToolkit(kCommandOpenStore) && clearOfToolkit(kCommandLast) &&
              clearOfToolkit(kFormSplitter) && clearOfToolkit(kFindBar));
static_assert(clearOfToolkit(kStatusBar) && kStatusBar != kCommandRefresh &&
              kStatusBar != kCommandAbout);

// The Search tab: its command (Edit > Search Store...), and the controls of its pane.
inline constexpr int kCommandSearchStore = kCommandOpenStore + 0x100;
inline constexpr int kSearchBar = 1200;
inline constexpr int kSearchQuery = 1201;
inline constexpr int kSearchStoreChoice = 1202;
inline constexpr int kSearchBase = 1203;
inline constexpr int kSearchScope = 1204;
inline constexpr int kSearchButton = 1205;
inline constexpr int kSearchList = 1206;
static_assert(clearOfToolkit(kCommandSearchStore) && kCommandSearchStore > kCommandLast &&
              clearOfToolkit(kSearchBar) && clearOfToolkit(kSearchList));
// The lists' commands: a sort from the keyboard, as a click on the column's header does. The
// list with the focus takes them.
enum ListCommand : int {
    kCommandSortByFirstColumn = 0x7400,
    kCommandSortBySecondColumn,
};
static_assert(clearOfToolkit(kCommandSortByFirstColumn) &&
              static_cast<int>(kCommandSortByFirstColumn) > static_cast<int>(kCommandLast));
// Commands of the window's state: going back and forth, and the recent stores (nine numbers
// from the first).
enum StateCommand : int {
    kCommandBack = 0x7200,
    kCommandForward,
    kCommandRecentStore,
    kCommandRecentStoreLast = kCommandRecentStore + 8,
    kCommandRecentStores, // the submenu that lists them
};
static_assert(static_cast<int>(kCommandBack) > static_cast<int>(kCommandLast) &&
              clearOfToolkit(kCommandBack) && clearOfToolkit(kCommandRecentStores) &&
              clearOfToolkit(kCommandRecentStoreLast) && kCommandRecentStoreLast < 0x7FFF);
// Commands of the keyboard alone: the details panel wider or narrower.
enum KeyboardCommand : int {
    kCommandDetailsWider = 0x7500,
    kCommandDetailsNarrower,
};
static_assert(static_cast<int>(kCommandDetailsWider) > static_cast<int>(kCommandLast) &&
              clearOfToolkit(kCommandDetailsWider) && clearOfToolkit(kCommandDetailsNarrower));

} // namespace tarnel::res
