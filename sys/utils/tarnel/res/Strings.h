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
// What a screen reader says around a tree row's label ("Contexts, level 1, closed, 2 of 7").
inline constexpr int kStringSpokenLevel = 1100;
inline constexpr int kStringSpokenOpen = 1101;
inline constexpr int kStringSpokenClosed = 1102;
inline constexpr int kStringSpokenOf = 1103;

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
