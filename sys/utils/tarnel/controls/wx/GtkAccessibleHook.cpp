/*
 * Gives single widgets an accessible object of the caller's choice by replacing get_accessible in
 * their GTK class. The replacement serves every widget of that class, so it returns the object
 * stored on the widget or else calls the function saved from the class.
 */
#include "GtkAccessibleHook.h"

#include <unordered_map>

namespace tarnel::gtk {
namespace {

constexpr const char* kAccessibleKey = "tarnel-accessible";

using GetAccessible = AtkObject* (*)(GtkWidget*);

std::unordered_map<GType, GetAccessible>& originals() {
    static std::unordered_map<GType, GetAccessible> byType;
    return byType;
}

AtkObject* accessibleOf(GtkWidget* widget) {
    if (gpointer ours = g_object_get_data(G_OBJECT(widget), kAccessibleKey)) {
        return ATK_OBJECT(ours);
    }
    // A class set up after its parent was hooked inherits the hook without an entry here, so the
    // search climbs to the parent's.
    for (GType type = G_OBJECT_TYPE(widget); type != 0; type = g_type_parent(type)) {
        const auto original = originals().find(type);
        if (original != originals().end()) {
            return original->second(widget);
        }
    }
    return nullptr;
}

} // namespace

void useAccessible(GtkWidget* widget, AtkObject* accessible) {
    // The widget holds its own reference, dropped when the object is replaced or the widget
    // finalized.
    g_object_set_data_full(G_OBJECT(widget), kAccessibleKey, g_object_ref(accessible),
                           g_object_unref);
    GtkWidgetClass* type = GTK_WIDGET_GET_CLASS(widget);
    // Saving the hook as an original would make it call itself without end.
    if (type->get_accessible != accessibleOf) {
        originals().emplace(G_OBJECT_TYPE(widget), type->get_accessible);
        type->get_accessible = accessibleOf;
    }
}

} // namespace tarnel::gtk
