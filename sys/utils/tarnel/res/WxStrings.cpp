// The string table as the toolkit's strings.
#include "Strings.h"

#include <wx/string.h>
#include <wx/tokenzr.h>

namespace tarnel::res {

wxString LoadString(int id) {
    const std::string_view text = StringText(id);
    // The length goes along because a string_view need not end in a null.
    return wxString::FromUTF8(text.data(), text.size());
}

wxString PromptHelp(int id) {
    return LoadString(id).BeforeFirst('\n');
}

wxString DocumentTypeField(DocumentField field) {
    const wxArrayString fields = wxSplit(LoadString(kStringDocumentType), '\n', 0);
    // Enumerators count from 0: DocumentName is 1 and gives the empty field between the first two
    // newlines.
    const auto index = static_cast<std::size_t>(field);
    return index < fields.size() ? fields[index] : wxString();
}

} // namespace tarnel::res
