// The string table.
#pragma once

#include <wx/string.h>

namespace tarnel::res {

inline constexpr int kStringAppTitle = 128;
inline constexpr int kStringDocumentType = 129;
inline constexpr int kStringAppName = 57344;
inline constexpr int kStringReady = 57345;
inline constexpr int kStringAboutPrompt = 57664;
inline constexpr int kStringExitPrompt = 57665;
inline constexpr int kStringIndicatorExt = 59136;
inline constexpr int kStringIndicatorCaps = 59137;
inline constexpr int kStringIndicatorNum = 59138;
inline constexpr int kStringIndicatorScroll = 59139;
inline constexpr int kStringIndicatorOvr = 59140;
inline constexpr int kStringIndicatorRec = 59141;
// The window's own sentences.
inline constexpr int kStringDamagedRowsSkipped = 1000; // after a pane's status; takes the count
// The Search tab's and the find bar's store search.
inline constexpr int kStringSearchHint = 1200;
inline constexpr int kStringSearchReading = 1201; // takes "reading:" or "stopping;", entries, rows
inline constexpr int kStringSearchDone = 1202;    // takes the rows matched, entries, seconds
inline constexpr int kStringSearchCancelled = 1203; // takes seconds, rows matched, entries
inline constexpr int kStringSearchNotOpened = 1204; // takes the reason
inline constexpr int kStringSearchNoMatch = 1205;
inline constexpr int kStringFindNextContains = 1206;
inline constexpr int kStringFindNotLoaded = 1207;

// The text of a string resource; empty for an id the table does not hold.
wxString LoadString(int id);

// A prompt's status-bar help: the part before its "\n" (the rest is the tool tip).
wxString PromptHelp(int id);

// One field of the document-type string ("Tarnel\n\nTarnel\n\n\nTarnel.Document\nTarnel Document").
enum class DocumentField {
    WindowTitle,
    DocumentName,
    FileNewName,
    Filter,
    Extension,
    RegistryId,
    RegistryName
};
wxString DocumentTypeField(DocumentField field);

} // namespace tarnel::res
