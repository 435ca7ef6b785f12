/*
 * Satisfies the list's accessible interface with empty bodies: nothing is stored or announced.
 */
#include "ListAccessible.h"

namespace tarnel {

struct ListAccessible::Platform {};

ListAccessible::ListAccessible(wxListCtrl&, wxWindow&) {}
ListAccessible::~ListAccessible() = default;
void ListAccessible::setName(std::u16string_view) {}

} // namespace tarnel
