// The program's entry point: the command line first, then the toolkit.
#include "CommandLine.h"
#include "Strings.h"
#include "TarnelApp.h"

#include <wx/log.h>
#include <wx/utils.h>

#include <iostream>

wxIMPLEMENT_APP_NO_MAIN(tarnel::CTarnelApp);

int main(int argc, char** argv) {
    try {
        const tarnel::StartUp startUp = tarnel::HandleCommandLine(argc, argv, std::cout, std::cerr);
        if (!startUp.openWindow) {
            return startUp.exitStatus;
        }
    } catch (const std::exception& error) {
        std::cerr << "tarnel: " << error.what() << "\n";
        return 1;
    }
    // GTK keeps a few settings of its own (the file chooser's) through GSettings, whose dconf
    // store is written over the session bus: without one, each write ends in a warning at exit.
    // Those settings then live as long as the process, which is all that can be had anyway.
    if (!wxGetEnv("DBUS_SESSION_BUS_ADDRESS", nullptr) && !wxGetEnv("GSETTINGS_BACKEND", nullptr)) {
        wxSetEnv("GSETTINGS_BACKEND", "memory");
    }
    // Everything on the line is handled above; the toolkit gets none of it to parse again.
    int toolkitArgc = 1;
    bool started = false;
    {
        const wxLogNull quiet; // the toolkit's own words on a missing display; ours follow
        started = wxEntryStart(toolkitArgc, argv);
    }
    if (!started) {
        std::cerr << tarnel::res::LoadString(tarnel::res::kStringNoDisplay).utf8_str() << "\n";
        return 1;
    }
    int status = 1;
    if (wxTheApp->CallOnInit()) {
        status = wxTheApp->OnRun();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return status;
}
