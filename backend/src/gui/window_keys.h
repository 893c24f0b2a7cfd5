#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::gui {

// A key of the whole window: `keyval` in lower case and exactly `modifiers` held.
struct WindowKey {
    guint keyval;
    GdkModifierType modifiers;
    std::string id;
};

// Catches the keys on the toplevel window before any focused child (the page or a child browser
// view) sees them, and calls `on_key` with the key's id once per press: the key repeats of a
// held key are swallowed and do nothing.
void install_window_keys(GtkWindow* window, std::vector<WindowKey> keys, std::function<void(std::string const& id)> on_key);

}
