// Store files dropped on the main window: opened as the main store, or with Shift as the cache.
#pragma once

#include <wx/dnd.h>
#include <wx/docview.h>

namespace tarnel {

class CTabView;

class CStoreDropTarget : public wxFileDropTarget {
public:
    explicit CStoreDropTarget(wxDocManager& manager) : manager_(manager) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    wxDocManager& manager_;
};

} // namespace tarnel
