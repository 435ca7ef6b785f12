/*
 * Keeps prompts, indicator names and spoken words in one table keyed by resource number, and hands
 * them out as wxString. LoadString does the lookup; the other two public functions cut its result
 * at newlines, one keeping the part before the first, the other picking a field by position.
 */
#include "Strings.h"

#include <wx/tokenzr.h>

#include <map>

namespace tarnel::res {
namespace {

// Built on the first call and kept until the program ends; lookups only read it.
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
        {kStringSpokenLevel, "level"},
        {kStringSpokenOpen, "open"},
        {kStringSpokenClosed, "closed"},
        {kStringSpokenOf, "of"},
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
    };
    return strings;
}

} // namespace

// An id without an entry gives an empty string, so the functions below need no case of their own
// for it.
wxString LoadString(int id) {
    const auto found = table().find(id);
    return found == table().end() ? wxString() : wxString::FromUTF8(found->second);
}

wxString PromptHelp(int id) {
    return LoadString(id).BeforeFirst('\n');
}

wxString DocumentTypeField(DocumentField field) {
    // The 0 turns off wxSplit's escape character. Empty fields are kept, so positions hold:
    // RegistryId is 5 and finds "Tarnel.Document".
    const wxArrayString fields = wxSplit(LoadString(kStringDocumentType), '\n', 0);
    const auto index = static_cast<std::size_t>(field);
    return index < fields.size() ? fields[index] : wxString();
}

} // namespace tarnel::res
