#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vantrel::gui {

// The application's menu commands as window keys: the window has no menu bar of its own.
// "Close Tab" is Ctrl+Shift+W, so that Ctrl+W stays with shells and editors. The keys reach the
// window before the focused view, child browser views included, and act once per press.
void build_app_menu(GtkWindow* window, std::function<void(std::string const& item_id)> on_menu_event);

}
