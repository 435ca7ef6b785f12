// Runs the window tests inside a real wxWidgets application on the display (Xvfb in CI), with
// every toolkit assertion turned into a test failure.
#include "AssertHandler.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxSetAssertHandler(tarnel::testing::failOnAssert);
    if (!wxTheApp->CallOnInit()) {
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
