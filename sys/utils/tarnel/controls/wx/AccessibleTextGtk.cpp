/*
 * Sets names and roles on the ATK objects that belong to the widgets of windows and menu items;
 * without a widget a call does nothing.
 */
#include "AccessibleText.h"

#include <wx/menuitem.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace tarnel {

namespace {

AtkObject* accessibleOf(wxWindow& window) {
    // A text field's own widget, not the frame around it, is what a reader lands on.
    GtkWidget* widget = window.GetConnectWidget();
    if (widget == nullptr) {
        widget = window.m_widget;
    }
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

} // namespace

void setAccessibleName(wxWindow& window, const wxString& name) {
    if (AtkObject* accessible = accessibleOf(window)) {
        // The UTF-8 buffer is a temporary that lasts until the call returns, which is enough
        // because ATK copies the name.
        atk_object_set_name(accessible, name.utf8_str());
    }
}

void setAccessibleName(wxMenuItem& item, const wxString& name) {
    if (GtkWidget* widget = item.GetMenuItem()) {
        atk_object_set_name(gtk_widget_get_accessible(widget), name.utf8_str());
    }
}

void setAccessibleRole(wxWindow& window, AccessibleRole role) {
    // The role goes to the outer widget, not to the inner one that accessibleOf prefers for names.
    AtkObject* accessible =
        window.m_widget != nullptr ? gtk_widget_get_accessible(window.m_widget) : nullptr;
    if (accessible != nullptr) {
        atk_object_set_role(accessible,
                            role == AccessibleRole::Dialog ? ATK_ROLE_DIALOG : ATK_ROLE_STATUSBAR);
    }
}

} // namespace tarnel
