#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vantrel::gui {

// The application's menu commands as window accelerators: the window has no menu bar of its
// own. "Close Tab" is Ctrl+Shift+W, so that Ctrl+W stays with shells and editors. Accelerators
// run before the focused view sees the key, child browser views included.
void build_app_menu(GtkWindow* window, std::function<void(std::string const& item_id)> on_menu_event);

}
