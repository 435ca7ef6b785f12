// Gives one GTK widget an accessible object of our own. The widgets the toolkit makes for its
// windows share one GTK class with every other window, so the class's accessible is replaced by
// a lookup that answers ours for the widgets that carry one and the class's own for the rest.
#pragma once

#include <gtk/gtk.h>

namespace tarnel::gtk {

// The widget holds a reference to `accessible` from here on, and drops it when it goes.
void useAccessible(GtkWidget* widget, AtkObject* accessible);

} // namespace tarnel::gtk
