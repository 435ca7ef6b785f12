// The window's command line, handled before the toolkit starts, so that --help and --version
// work without a display.
#pragma once

#include <iosfwd>

namespace tarnel {

struct StartUp {
    bool openWindow = false;
    int exitStatus = 0; // when not opening the window: 0 after help or version, 2 on bad usage
};

// `tarnel [--help] [--version] [MAIN.db [LHC.db]]`. Store files named here stand in for the
// data-source file's locations of the main store and the cache for this run.
StartUp HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace tarnel
