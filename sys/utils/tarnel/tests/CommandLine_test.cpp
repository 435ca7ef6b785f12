// The window's command line: handled before the toolkit, and store files standing in for the
// data-source file.
#include "CommandLine.h"
#include "Directory.h"
#include "TarnelVersion.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// What one HandleCommandLine call left behind. The texts are copied out of the streams, so a test
// can compare them after handle() has returned.
struct Outcome {
    tarnel::StartUp startUp;
    std::string out;
    std::string err;
};

// Puts the program name in front, because HandleCommandLine takes its arguments in the form main
// gets them. The vector is a copy, so the caller's list keeps its own first element; the strings
// are only borrowed and must live until the call returns.
Outcome handle(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "tarnel");
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.startUp =
        tarnel::HandleCommandLine(static_cast<int>(arguments.size()), arguments.data(), out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// A null name asks for the main store, as the first test shows.
std::string locationOf(const char16_t* name) {
    KTO_DataSourceState state;
    KTO_GetDataSourceState(name, state);
    return state.location;
}

TEST(CommandLine, StoreFilesStandInForTheDataSourceFile) {
    kto::testing::TempDir dir;
    kto::testing::DataSources sources(dir, dir / "file-main.db", dir / "file-cache.db");
    const std::string fromFile = "sqlite:" + (dir / "file-main.db").string();
    // The starting point: before any store file is named, the location comes from the data-source
    // file. Without this check the later comparisons would not prove a change.
    ASSERT_EQ(locationOf(nullptr), fromFile);

    const std::string mainStore = (dir / "m.db").string();
    const std::string cacheStore = (dir / "c.db").string();
    // A single file replaces the main store only; the cache keeps its location from the
    // data-source file.
    const Outcome one = handle({mainStore.c_str()});
    EXPECT_TRUE(one.startUp.openWindow);
    EXPECT_EQ(locationOf(nullptr), "sqlite:" + mainStore);
    EXPECT_EQ(locationOf(u"LHCDataSource"), "sqlite:" + (dir / "file-cache.db").string());

    const Outcome two = handle({mainStore.c_str(), cacheStore.c_str()});
    EXPECT_TRUE(two.startUp.openWindow);
    EXPECT_EQ(locationOf(u"LHCDataSource"), "sqlite:" + cacheStore);
    // Locations set by handle() outlast the call, so both are cleared with a null location.
    // Otherwise later tests in this process would still see these stores.
    KTO_SetDataSourceLocation(nullptr, nullptr);
    KTO_SetDataSourceLocation(u"LHCDataSource", nullptr);
}

TEST(CommandLine, HelpVersionAndBadUsageEndBeforeTheWindow) {
    struct Case {
        std::vector<const char*> arguments;
        int status;
        std::string outStart; // the start of standard output
        std::string errPart;  // a part of standard error
    };
    // An empty outStart or errPart matches whatever was printed, so such a row leaves that stream
    // unchecked.
    const Case cases[] = {
        {{"--version"}, 0, std::string("tarnel ") + tarnel::kVersion + "\n" + tarnel::kLicence, ""},
        {{"--help"}, 0, "Browses a directory store", ""},
        {{"-h"}, 0, "Browses a directory store", ""},
        {{"--frob"}, 2, "", "tarnel: The following argument was not expected: --frob"},
        {{"a.db", "b.db", "c.db"}, 2, "", "usage: tarnel"},
        {{""}, 2, "", "a store file must be named"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = handle(c.arguments);
        // Needs at least one argument in each row; a row for a bare "tarnel" would read past an
        // empty list here.
        const std::string what = c.arguments[0];
        EXPECT_FALSE(outcome.startUp.openWindow) << what;
        EXPECT_EQ(outcome.startUp.exitStatus, c.status) << what;
        // With start position 0, rfind can only match at the very beginning, so this is a "starts
        // with" test.
        EXPECT_EQ(outcome.out.rfind(c.outStart, 0), 0u) << what << "\n" << outcome.out;
        EXPECT_NE(outcome.err.find(c.errPart), std::string::npos) << what << "\n" << outcome.err;
    }
}

TEST(CommandLine, TheProgramAnswersHelpAndVersionWithoutADisplay) {
    for (const char* option : {"--help", "--version"}) {
        const auto result = kto::testing::runProcess("env -u DISPLAY -u WAYLAND_DISPLAY " +
                                                     std::string(TARNEL_EXE) + " " + option);
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_FALSE(result.out.empty()) << option;
    }
    // The message is read from out, so standard error has to be merged into it.
    const auto bad = kto::testing::runProcess("env -u DISPLAY " + std::string(TARNEL_EXE) +
                                              " --no-such-option 2>&1");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("--no-such-option"), std::string::npos) << bad.out;
}

TEST(CommandLine, WithoutADisplayTheWindowSaysSoInOneSentence) {
    // The first run has no display variable at all; the second names a display number at which no
    // server is expected.
    for (const char* display : {"env -u DISPLAY -u WAYLAND_DISPLAY ", "env DISPLAY=:9876 "}) {
        const auto result = kto::testing::runProcess(std::string(display) + TARNEL_EXE + " 2>&1");
        EXPECT_EQ(result.status, 1) << display;
        // The whole merged output is compared, so one extra line, for instance from the toolkit,
        // fails the test.
        EXPECT_EQ(result.out, "tarnel: no display to open the window on (is DISPLAY set?); "
                              "tarnel-dump prints the panes without one\n")
            << display;
    }
}

} // namespace
