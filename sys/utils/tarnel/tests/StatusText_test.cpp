/*
 * Checks the sentences for the status line as plain strings, without a window or a running walk.
 * The functions under test take results, times and names and return finished text, so the tests
 * fill in result structs by hand and compare whole sentences. They start with the template filler
 * that puts values into numbered places, go on to the sentences for refreshes, comparisons,
 * statistics and stores, and end with the progress texts of a walk.
 */
#include "StatusText.h"

#include "TestStore.h"

#include "KtoValue.h"
#include "WalkJob.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

using namespace tarnel;

namespace {

// Two values are given, so only {0} and {1} are places. A higher number, a letter, a space inside
// the braces or a missing closing brace leaves the text as written, and a place may be used twice.
TEST(StatusText, ATemplateIsFilledOnceInAnyOrder) {
    struct Case {
        const char* pattern;
        std::string expected;
    };
    const Case cases[] = {
        {"{1} before {0}", "b before a"},
        {"{0}!", "a!"},
        {"{2} {9}", "{2} {9}"}, // beyond the values: as written
        {"{x} {} { 0} {0", "{x} {} { 0} {0"},
        {"{0}{0}{1}", "aab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fillText(c.pattern, {"a", "b"}), c.expected) << c.pattern;
    }
    // A value that looks like a place is not filled again: a DN may hold "{1}".
    EXPECT_EQ(fillText("{0}: {1}", {"cn={1}", "x"}), "cn={1}: x");
}

TEST(StatusText, TheSentencesReadAsTheWindowShowsThem) {
    // These samples differ in how the read ended: complete, broken off with a status after 3
    // entries, cancelled, and not opened at all, which is what the zeroed struct means.
    BrowserSession::RefreshResult listed{true, 7, KTO_OK, false};
    BrowserSession::RefreshResult partTree{true, 3, KTO_E_NO_ENTRY, false};
    BrowserSession::RefreshResult cancelled{true, 0, KTO_OK, true};
    BrowserSession::RefreshResult unopened{};
    CompareResult failedInCache;
    // Only the number of rows reaches the sentence, so they can stay blank.
    failedInCache.rows.resize(2);
    failedInCache.entriesRead = 40;
    failedInCache.end = CompareEnd::Failed;
    failedInCache.failedInCache = true;
    failedInCache.status = KTO_E_NO_ENTRY;
    SubtreeStats counted;
    counted.entries = 12;
    SubtreeStats nothingRead;
    nothingRead.end = CompareEnd::Failed;
    nothingRead.status = KTO_E_NO_ENTRY;
    // The words for KTO_E_NO_ENTRY, the status the failed samples carry. Asking statusText for
    // them keeps the expected sentences right if that wording changes.
    const std::string noMemory(kto::statusText(KTO_E_NO_ENTRY));

    struct Case {
        std::string shown;
        std::string expected;
    };
    // Times have one decimal: 0.25 lies exactly halfway and goes to the even digit, 0.2. A read
    // that broke off still gives its count, then the reason after "incomplete". A tab number that
    // is not known, 99 here, is named UIDs.
    const Case cases[] = {
        {refreshStatus(kTabContextIds, true, listed, 0.25, "", "main.db"),
         "ContextIds: 7 rows added in 0.2 s (main.db)"},
        {refreshStatus(kTabLhc, false, partTree, 1.0, changesText(1, 2), "lhc.db"),
         "LHC: 3 entries added, 1 new, 2 gone in 1.0 s; incomplete: " + noMemory + " (lhc.db)"},
        {refreshStatus(kTabDirectory, false, cancelled, 2.0, "", "m"),
         "Directory: cancelled after 2.0 s (m)"},
        {refreshStatus(99, true, unopened, 0, "", "m"),
         "UIDs: the data source could not be opened (m)"},
        {compareStatus(KTO_OK, false, failedInCache, 0.5, "m", "c"),
         "Compare: 2 differences, 40 entries read in 0.5 s; incomplete: cache: " + noMemory +
             " (m against c)"},
        {compareStatus(KTO_E_NO_ENTRY, true, {}, 0.5, "m", "c"),
         "Compare: the local host cache could not be opened: " + noMemory + " (m against c)"},
        {statisticsStatus(KTO_OK, counted, u"", 3.0),
         "Statistics of the whole store: 12 entries in 3.0 s"},
        {statisticsStatus(KTO_OK, nothingRead, u"cn=a", 3.0), "Statistics of cn=a: " + noMemory},
        // A hidden character is shown, never obeyed.
        {expansionReadStatus(kTabDirectory, 5, u"cn=a\u202Eb", 0.1),
         "Directory: 5 entries below cn=a\\u202Eb read in 0.1 s"},
        {goToFailedStatus(true, u"x"), "Not a DN: x"},
        {exportedStatus(4, false, "/tmp/a.csv"), "Exported 4 rows to /tmp/a.csv"},
        {damagedRowsText(3), "; 3 damaged rows skipped (ktostore check names them)"},
        {unreadListStatus(kTabCompare, "m", "c"),
         "Compare: press F5 to compare the local host cache with the main store (m against c)"},
        {listHint(kTabDirectory), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, c.expected);
    }
    // The store opened, but the walk failed before reading an entry, so there are no figures to
    // show.
    EXPECT_FALSE(statisticsHaveFigures(KTO_OK, nothingRead));
    EXPECT_TRUE(statisticsHaveFigures(KTO_OK, counted));
}

TEST(StatusText, AStoreIsNamedWithoutItsFileSchemeOrSaysWhyThereIsNone) {
    // The state is changed step by step, so each expectation builds on the fields set before it.
    KTO_DataSourceState state;
    state.location = "sqlite:/srv/main.db";
    state.lastOpen = KTO_OK;
    EXPECT_EQ(storeStateText(KTO_OK, state), "/srv/main.db");
    state.lastOpen = KTO_E_NO_ENTRY;
    EXPECT_EQ(storeStateText(KTO_OK, state),
              "/srv/main.db: " + std::string(kto::statusText(KTO_E_NO_ENTRY)));
    // A data-source file nobody wrote is not named; one that is there and names no store is.
    KTO_DataSourceState none;
    EXPECT_EQ(storeStateText(KTO_E_NOT_OPEN, none), "not set up");
    // The path is known but no such file exists, so the answer is the same as with no path at all.
    none.file = "/nonexistent/datasources.ini";
    EXPECT_EQ(storeStateText(KTO_OK, none), "not set up");
    const kto::testing::TempDir dir;
    none.file = (dir / "datasources.ini").string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its state is asked for.
    std::ofstream(none.file) << "[other]\n";
    EXPECT_EQ(storeStateText(KTO_OK, none), "no location in " + none.file);
    // A problem with the file itself takes precedence over the missing location.
    none.fileProblem = "not a regular file";
    EXPECT_EQ(storeStateText(KTO_OK, none),
              "data-source file " + none.file + ": not a regular file");
}

TEST(StatusText, EveryWalkSaysWhereItIsWithEveryPlaceFilled) {
    // Matches a place such as {0} that was left in a sentence because no value was passed for it.
    const std::regex unfilled(R"(\{[0-9]\})");
    for (const WalkJob::Kind kind :
         {WalkJob::Kind::List, WalkJob::Kind::Compare, WalkJob::Kind::Statistics,
          WalkJob::Kind::Tree, WalkJob::Kind::Expansion}) {
        for (const bool stopping : {false, true}) {
            WalkJob job;
            job.kind = kind;
            job.tab = kTabLhc;
            job.base = u"cn=a";
            job.entries = 9;
            // A walk that has been told to cancel must say that it is stopping, even while its
            // kind and count stay the same.
            job.cancel = stopping;
            // The busy text is asked for from a tab other than the walk's own and with -1, which
            // is no tab.
            for (const std::string& text :
                 {walkProgressStatus(job), walkStartedStatus(job), walkBusyStatus(kTabUids, job),
                  walkBusyStatus(-1, job)}) {
                EXPECT_FALSE(std::regex_search(text, unfilled)) << text;
            }
            EXPECT_NE(walkProgressStatus(job).find(stopping ? "stopping;" : "reading:"),
                      std::string::npos);
        }
    }
    WalkJob expansion;
    expansion.kind = WalkJob::Kind::Expansion;
    expansion.tab = kTabLhc;
    expansion.base = u"cn=a";
    expansion.entries = 9;
    EXPECT_EQ(walkProgressStatus(expansion),
              "LHC: opening cn=a: reading: 9 entries read (Esc stops)");
    // The sentence opens with the tab that was asked for, UIDs, though the walk belongs to LHC.
    EXPECT_EQ(walkBusyStatus(kTabUids, expansion), "UIDs: cn=a is still being read; Esc stops it");
}

} // namespace
