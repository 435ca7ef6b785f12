// The string table. The table and its ids hold no toolkit type, so that the core takes its
// sentences from it; the toolkit's forms of them are in WxStrings.cpp.
#pragma once

#include <string_view>

class wxString;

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
inline constexpr int kStringSearchReading = 1201;   // "reading:" or "stopping;", entries, rows
inline constexpr int kStringSearchDone = 1202;      // takes the rows matched, entries, seconds
inline constexpr int kStringSearchCancelled = 1203; // takes seconds, rows matched, entries
inline constexpr int kStringSearchNotOpened = 1204; // takes the reason
inline constexpr int kStringSearchNoMatch = 1205;
inline constexpr int kStringFindNextContains = 1206;
inline constexpr int kStringFindNotLoaded = 1207;
inline constexpr int kStringTabSearch = 1208;
inline constexpr int kStringFindSearchStore = 1209;
inline constexpr int kStringSearchFindLabel = 1210;
inline constexpr int kStringSearchQueryHint = 1211;
inline constexpr int kStringSearchButton = 1212;
inline constexpr int kStringSearchInLabel = 1213;
inline constexpr int kStringSearchInMain = 1214;
inline constexpr int kStringSearchInCache = 1215;
inline constexpr int kStringSearchBelowLabel = 1216;
inline constexpr int kStringSearchBaseHint = 1217;
inline constexpr int kStringSearchScopeSubtree = 1218;
inline constexpr int kStringSearchScopeOne = 1219;
inline constexpr int kStringSearchScopeBase = 1220;
inline constexpr int kStringColumnClass = 1221;
inline constexpr int kStringColumnMatch = 1222;
inline constexpr int kStringSearchBadFilter = 1223; // takes the parser's words
inline constexpr int kStringSearchStarted = 1224;
inline constexpr int kStringSearchCancelledHint = 1225;
inline constexpr int kStringNotSetUp = 3010;
// What a screen reader says around a tree row's label ("Contexts, level 1, closed, 2 of 7").
inline constexpr int kStringSpokenLevel = 1100;
inline constexpr int kStringSpokenOpen = 1101;
inline constexpr int kStringSpokenClosed = 1102;
inline constexpr int kStringSpokenOf = 1103;
inline constexpr int kStringDetailsName = 1104;

// The window's sentences and words: templates take their values at {0}, {1}, ... (any order).
// The tab names stand in the order of the tabs.
inline constexpr int kStringTabDirectory = 2000;
inline constexpr int kStringTabLhc = 2001;
inline constexpr int kStringTabContextIds = 2002;
inline constexpr int kStringTabUids = 2003;
inline constexpr int kStringTabCompare = 2004;
inline constexpr int kStringListHintContextIds = 2005;
inline constexpr int kStringListHintUids = 2006;
inline constexpr int kStringListHintCompare = 2007;
inline constexpr int kStringUnreadContextIds = 2008;
inline constexpr int kStringUnreadUids = 2009;
inline constexpr int kStringUnreadCompare = 2010;
inline constexpr int kStringRefreshNotConnected = 2011;
inline constexpr int kStringRefreshCancelled = 2012;
inline constexpr int kStringRefreshRowsAdded = 2013;
inline constexpr int kStringRefreshEntriesAdded = 2014;
inline constexpr int kStringRefreshChanges = 2015;
inline constexpr int kStringIncomplete = 2016;
inline constexpr int kStringOfStore = 2017;
inline constexpr int kStringOfStores = 2018;
inline constexpr int kStringExpansionCancelled = 2019;
inline constexpr int kStringExpansionIncomplete = 2020;
inline constexpr int kStringExpansionRead = 2021;
inline constexpr int kStringWalkBusy = 2022;
inline constexpr int kStringWalkBusyInTab = 2023;
inline constexpr int kStringWalkStatistics = 2024;
inline constexpr int kStringCompareCacheNotOpened = 2025;
inline constexpr int kStringCompareMainNotOpened = 2026;
inline constexpr int kStringCompareCancelled = 2027;
inline constexpr int kStringCompareDone = 2028;
inline constexpr int kStringCompareIncompleteInCache = 2029;
inline constexpr int kStringCompareIncompleteInMain = 2030;
inline constexpr int kStringStatisticsNoSelection = 2031;
inline constexpr int kStringStatisticsWholeStore = 2032;
inline constexpr int kStringStatisticsNotOpened = 2033;
inline constexpr int kStringStatisticsCancelled = 2034;
inline constexpr int kStringStatisticsFailed = 2035;
inline constexpr int kStringStatisticsDone = 2036;
inline constexpr int kStringWalkStarted = 2037;
inline constexpr int kStringWalkReading = 2038;
inline constexpr int kStringWalkStopping = 2039;
inline constexpr int kStringListProgress = 2040;
inline constexpr int kStringCompareProgress = 2041;
inline constexpr int kStringTreeProgress = 2042;
inline constexpr int kStringExpansionProgress = 2043;
inline constexpr int kStringStatisticsProgress = 2044;
inline constexpr int kStringNoDataSourceFile = 2045;
inline constexpr int kStringDataSourceFileProblem = 2046;
inline constexpr int kStringNoLocation = 2047;
inline constexpr int kStringLocationFailed = 2048;
inline constexpr int kStringStoreNotOpened = 2049;
inline constexpr int kStringNotExported = 2050;
inline constexpr int kStringExportedNodes = 2051;
inline constexpr int kStringExportedRows = 2052;
inline constexpr int kStringOpenStoreTitle = 2053;
inline constexpr int kStringOpenCacheStoreTitle = 2054;
inline constexpr int kStringStoreFilesFilter = 2055;
inline constexpr int kStringExportPaneTitle = 2056;
inline constexpr int kStringExportFilesFilter = 2057;
inline constexpr int kStringNotADn = 2058;
inline constexpr int kStringNoEntryNamed = 2059;
inline constexpr int kStringGoToDnPrompt = 2060;
inline constexpr int kStringGoToDnTitle = 2061;
inline constexpr int kStringFindRowsShown = 2062;
inline constexpr int kStringFindNotFound = 2063;
inline constexpr int kStringStopButton = 2064;
inline constexpr int kStringColumnContextId = 2065;
inline constexpr int kStringColumnUid = 2066;
inline constexpr int kStringColumnFullDn = 2067;
inline constexpr int kStringColumnDifference = 2068;
inline constexpr int kStringAboutTitle = 2069;
inline constexpr int kStringAboutVersion = 2070;
inline constexpr int kStringAboutMainStore = 2071;
inline constexpr int kStringAboutCache = 2072;
inline constexpr int kStringAboutNoLocation = 2073;
inline constexpr int kStringAboutStore = 2074;
inline constexpr int kStringOkButton = 2075;
inline constexpr int kStringFindLabel = 2076;
inline constexpr int kStringFindPrevious = 2077;
inline constexpr int kStringFindNext = 2078;
inline constexpr int kStringFindClose = 2079;
inline constexpr int kStringUnexpectedError = 2080;
inline constexpr int kStringUnexpectedErrorWhy = 2081;

// The text of a string resource, UTF-8; empty for an id the table does not hold.
std::string_view StringText(int id);

// The same as the toolkit's string.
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
inline constexpr int kStringStoreNotOpenedAs = 3000;      // the file, the store, the reason
inline constexpr int kStringStoreNotOpenedAtStart = 3001; // the tab, the store, where, the reason
inline constexpr int kStringNoCacheConfigured = 3002;
inline constexpr int kStringNoMainConfigured = 3003;
inline constexpr int kStringNothingSelected = 3004; // the tab
inline constexpr int kStringNoDisplay = 3005;
inline constexpr int kStringNoWayBack = 3006;
inline constexpr int kStringNoWayForward = 3007;
inline constexpr int kStringDropNotAStoreFile = 3008; // the name dropped
inline constexpr int kStringTreeHintNoStore = 3009;   // where, the reason
// Why a store would not open, in words; by the library's status.
inline constexpr int kStringReasonFileMissing = 3100;
inline constexpr int kStringReasonNotFile = 3101;
inline constexpr int kStringReasonNotSqlite = 3102;
inline constexpr int kStringReasonNotStore = 3103;
inline constexpr int kStringReasonSchemaVersion = 3104;
inline constexpr int kStringReasonCorrupt = 3105;
inline constexpr int kStringReasonLocked = 3106;
inline constexpr int kStringReasonPermission = 3107;

} // namespace tarnel::res
