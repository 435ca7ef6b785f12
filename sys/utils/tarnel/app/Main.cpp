// The program's entry point: the command line first, then the toolkit.
#include "CommandLine.h"
#include "TarnelApp.h"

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
    // Everything on the line is handled above; the toolkit gets none of it to parse again.
    int toolkitArgc = 1;
    return wxEntry(toolkitArgc, argv);
}
