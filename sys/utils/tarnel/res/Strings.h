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

// The window's state, its stores and getting around.
inline constexpr int kStringStoreNotOpened = 2000;        // the file, the store, the reason
inline constexpr int kStringStoreNotOpenedAtStart = 2001; // the tab, the store, where, the reason
inline constexpr int kStringNoCacheConfigured = 2002;
inline constexpr int kStringNoMainConfigured = 2003;
inline constexpr int kStringNothingSelected = 2004; // the tab
inline constexpr int kStringNoDisplay = 2005;
inline constexpr int kStringNoWayBack = 2006;
inline constexpr int kStringNoWayForward = 2007;
inline constexpr int kStringDropNotAStoreFile = 2008; // the name dropped
inline constexpr int kStringTreeHintNoStore = 2009;   // where, the reason
// Why a store would not open, in words; by the library's status.
inline constexpr int kStringReasonFileMissing = 2100;
inline constexpr int kStringReasonNotFile = 2101;
inline constexpr int kStringReasonNotSqlite = 2102;
inline constexpr int kStringReasonNotStore = 2103;
inline constexpr int kStringReasonSchemaVersion = 2104;
inline constexpr int kStringReasonCorrupt = 2105;
inline constexpr int kStringReasonLocked = 2106;
inline constexpr int kStringReasonPermission = 2107;

} // namespace tarnel::res
