#pragma once

// "plugin:dialog|ask" {message, title?, kind?: "info" | "warning" | "error", okLabel?, cancelLabel?}
// -> true when the user chose the OK button, false for the other one or for closing the
// dialog. A modal GTK message dialog owned by the main window; the reply goes when the user
// answers, and the main loop keeps running meanwhile.

#include <gtk/gtk.h>

namespace vantrel::gui {

class ModuleRouter;

void add_confirm_dialog(ModuleRouter& router, GtkWindow* owner);

}
