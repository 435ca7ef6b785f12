// The document: the browser's data lives in the view and the stores, so it holds nothing.
#pragma once

#include <wx/docview.h>

namespace tarnel {

class CTarnelDoc : public wxDocument {
public:
    CTarnelDoc() = default;
    ~CTarnelDoc() override;
    bool OnNewDocument() override;
    // Nothing to store, nothing to load, never modified.
    bool IsModified() const override { return false; }
    bool OnSaveModified() override { return true; }

private:
    wxDECLARE_DYNAMIC_CLASS(CTarnelDoc);
};

} // namespace tarnel
