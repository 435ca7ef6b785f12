/*
 * Defines the document class, leaving new-document handling to the toolkit's base class.
 */
#include "TarnelDoc.h"

namespace tarnel {

wxIMPLEMENT_DYNAMIC_CLASS(CTarnelDoc, wxDocument);

CTarnelDoc::~CTarnelDoc() = default;

bool CTarnelDoc::OnNewDocument() {
    return wxDocument::OnNewDocument();
}

} // namespace tarnel
