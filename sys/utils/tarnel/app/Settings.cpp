#include "Settings.h"

#include "Directory.h"
#include "KtoNames.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>

#include <string>

namespace tarnel {

void UseProgramConfig() {
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    delete wxConfigBase::Set(nullptr); // one made before takes the old layout
    // The file is written whole on each flush, into a folder that may not be there yet.
    const wxFileName file(wxFileConfig::GetLocalFileName(wxTheApp->GetAppName()));
    if (!file.DirExists()) {
        wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    wxConfigBase::Create();
}

void SaveFrameState(wxConfigBase& config, const wxFrame& frame) {
    const bool maximised = frame.IsMaximized();
    config.Write("/Window/Maximised", maximised);
    if (!maximised && !frame.IsIconized()) {
        // The client size, as the frame is made with one: the decorations are the window
        // manager's to add.
        const wxSize size = frame.ToDIP(frame.GetClientSize());
        const wxPoint at = frame.GetPosition();
        config.Write("/Window/Width", size.x);
        config.Write("/Window/Height", size.y);
        config.Write("/Window/X", at.x);
        config.Write("/Window/Y", at.y);
    }
}

void RestoreFrameState(wxConfigBase& config, wxFrame& frame) {
    const long width = config.ReadLong("/Window/Width", 0);
    const long height = config.ReadLong("/Window/Height", 0);
    if (width > 0 && height > 0) {
        const wxSize least = frame.GetMinClientSize();
        frame.SetClientSize(frame.FromDIP(
            wxSize(std::max(static_cast<int>(width), least.x > 0 ? frame.ToDIP(least).x : 0),
                   std::max(static_cast<int>(height), least.y > 0 ? frame.ToDIP(least).y : 0))));
    }
    if (config.HasEntry("/Window/X") && config.HasEntry("/Window/Y")) {
        const wxPoint at(static_cast<int>(config.ReadLong("/Window/X", 0)),
                         static_cast<int>(config.ReadLong("/Window/Y", 0)));
        // Only where a screen still shows it: a monitor unplugged since leaves it where it is.
        if (wxDisplay::GetFromPoint(at + wxPoint(40, 20)) != wxNOT_FOUND) {
            frame.Move(at);
        }
    }
    if (config.ReadBool("/Window/Maximised", false)) {
        frame.Maximize(true);
    }
}

void RestoreLastStores(wxConfigBase& config) {
    for (const auto& [source, key] :
         {std::pair<const char16_t*, const char*>{nullptr, "/Stores/Main"},
          {kto::names::kLocalHostCache, "/Stores/Cache"}}) {
        KTO_DataSourceState state;
        if (KTO_GetDataSourceState(source, state) != KTO_E_NO_SOURCE ||
            !state.fileProblem.empty()) {
            continue; // named, or named in a file at fault, which its message says
        }
        const wxString last = config.Read(key, wxString());
        if (!last.empty()) {
            KTO_SetDataSourceLocation(source, std::string(last.utf8_str()).c_str());
        }
    }
}

} // namespace tarnel
