#include "Strings.h"

#include <wx/tokenzr.h>

#include <map>

namespace tarnel::res {
namespace {

const std::map<int, const char*>& table() {
    static const std::map<int, const char*> strings = {
        {kStringAppTitle, "Tarnel"},
        {kStringDocumentType, "Tarnel\n\nTarnel\n\n\nTarnel.Document\nTarnel Document"},
        {kStringAppName, "Vexford Tarnel"},
        {kStringReady, "Ready"},
        {kStringAboutPrompt, "Display program information, version number and copyright\nAbout"},
        {kStringExitPrompt, "Quit the application; prompts to save documents\nExit"},
        {kStringIndicatorExt, "EXT"},
        {kStringIndicatorCaps, "CAP"},
        {kStringIndicatorNum, "NUM"},
        {kStringIndicatorScroll, "SCRL"},
        {kStringIndicatorOvr, "OVR"},
        {kStringIndicatorRec, "REC"},
        {kStringDamagedRowsSkipped, "; %llu damaged rows skipped (ktostore check names them)"},
        // The framework's prompts for the system menu.
        {61440, "Change the window size"},
        {61456, "Change the window position"},
        {61472, "Reduce the window to an icon"},
        {61488, "Enlarge the window to full size"},
        {61504, "Switch to the next document window"},
        {61520, "Switch to the previous document window"},
        {61536, "Close the active window and prompts to save the documents"},
        {61728, "Restore the window to normal size"},
        {61744, "Activate Task List"},
        // The window's state, its stores and getting around.
        {kStringStoreNotOpened, "%s was not opened as the %s: %s."},
        {kStringStoreNotOpenedAtStart, "%s: the %s %s could not be opened: %s"},
        {kStringNoCacheConfigured, "LHC: no local host cache is set up (name one as the "
                                   "second store on the command line or with File > Open "
                                   "Cache Store)"},
        {kStringNoMainConfigured, "Directory: no main store is set up (open one with File > "
                                  "Open Store, or drop a store file on the window)"},
        {kStringNothingSelected, "%s: nothing selected to copy"},
        {kStringNoDisplay, "tarnel: no display to open the window on (is DISPLAY set?); "
                           "tarnel-dump prints the panes without one"},
        {kStringNoWayBack, "Nothing to go back to"},
        {kStringNoWayForward, "Nothing to go forward to"},
        {kStringDropNotAStoreFile, "Not opened: %s is not a file"},
        {kStringTreeHintNoStore, "%s could not be opened: %s"},
        {kStringReasonFileMissing, "there is no such file"},
        {kStringReasonNotFile, "it is not a regular file"},
        {kStringReasonNotSqlite, "not a store: it is not an SQLite file"},
        {kStringReasonNotStore, "not a store: it is an SQLite file without the directory's "
                                "tables"},
        {kStringReasonSchemaVersion, "it is a store of a schema version this program does "
                                     "not read"},
        {kStringReasonCorrupt, "the file is truncated or corrupt"},
        {kStringReasonLocked, "another program holds the file locked"},
        {kStringReasonPermission, "this user may not read the file"},
    };
    return strings;
}

} // namespace

wxString LoadString(int id) {
    const auto found = table().find(id);
    return found == table().end() ? wxString() : wxString::FromUTF8(found->second);
}

wxString PromptHelp(int id) {
    return LoadString(id).BeforeFirst('\n');
}

wxString DocumentTypeField(DocumentField field) {
    const wxArrayString fields = wxSplit(LoadString(kStringDocumentType), '\n', 0);
    const auto index = static_cast<std::size_t>(field);
    return index < fields.size() ? fields[index] : wxString();
}

} // namespace tarnel::res
