// Runs the window tests inside the real application: the demo stores are made first, the data
// sources point at them, and the application starts as it does for a person. Toolkit assertions
// fail the test that hit them.
#include "Interchange.h"
#include "TarnelApp.h"
#include "TestStore.h"

#include "AssertHandler.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <fstream>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv); // leaves the toolkit's own arguments only
    kto::testing::TempDir dir;
    for (const char* name : {"main", "lhc"}) {
        std::ifstream in(std::string(SAMPLE_DIR) + "/" + name + ".jsonl");
        ktostore::importStore(in, dir / (std::string(name) + ".db"), false);
    }
    kto::testing::DataSources sources(dir, dir / "main.db", dir / "lhc.db");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    wxApp::SetInstance(new tarnel::CTarnelApp());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxSetAssertHandler(tarnel::testing::failOnAssert);
    if (!wxTheApp->CallOnInit()) {
        fprintf(stderr, "the application did not start\n");
        return 1;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
