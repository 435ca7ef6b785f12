// What the window keeps between runs, in the toolkit's own config: a file under
// $XDG_CONFIG_HOME here, the registry on Windows. The data-source file stays the library's.
#pragma once

class wxConfigBase;
class wxFrame;

namespace tarnel {

// Makes the toolkit's config the program's: the XDG layout, so the file lands under
// $XDG_CONFIG_HOME (~/.config) rather than in the home folder.
void UseProgramConfig();

// The frame's size, place and maximised state.
void SaveFrameState(wxConfigBase& config, const wxFrame& frame);
void RestoreFrameState(wxConfigBase& config, wxFrame& frame);

// A data source that neither the command line nor the data-source file names opens the store
// opened last in its place.
void RestoreLastStores(wxConfigBase& config);

} // namespace tarnel
