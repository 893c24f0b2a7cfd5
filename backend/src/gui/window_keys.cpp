/*
 * Key handlers on a toplevel window compare a key press with a list of keys, report a match once
 * and swallow its repeats and its release. The handlers share one heap state: a press adds its
 * hardware code, a release removes it and a loss of focus clears them all.
 */
#include "gui/window_keys.h"

#include <algorithm>
#include <set>

namespace vantrel::gui {

namespace {

struct WindowKeys {
    std::vector<WindowKey> keys;
    std::function<void(std::string const&)> on_key;
    // Hardware codes of matched keys that are down: X delivers a held key's repeats as further
    // presses without releases between them.
    std::set<guint16> held;
};

WindowKey const* match(WindowKeys const& self, GdkEventKey const* event)
{
    // The mask drops Caps Lock and Num Lock from the state. The modifiers must then be equal, so
    // Ctrl+Shift+F, lowered to `f`, does not match a key declared as Ctrl+F.
    auto const modifiers = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    auto const keyval = gdk_keyval_to_lower(event->keyval);
    auto found = std::find_if(self.keys.begin(), self.keys.end(), [&](WindowKey const& key) {
        return key.keyval == keyval && key.modifiers == modifiers;
    });
    return found == self.keys.end() ? nullptr : &*found;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<WindowKeys*>(data);
    // Tested before matching, so a repeat stays swallowed even when a modifier was let go
    // meanwhile.
    if (self->held.contains(event->hardware_keycode))
        return TRUE;
    WindowKey const* key = match(*self, event);
    if (!key)
        return FALSE;
    self->held.insert(event->hardware_keycode);
    self->on_key(key->id);
    return TRUE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<WindowKeys*>(data);
    // Goes by hardware code, as keyval and modifiers may have changed since the press; the release
    // of an unmatched key is passed on.
    return self->held.erase(event->hardware_keycode) > 0;
}

// A release that happens while another window has the keyboard never reaches us.
gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<WindowKeys*>(data)->held.clear();
    return FALSE;
}

}

void install_window_keys(GtkWindow* window, std::vector<WindowKey> keys, std::function<void(std::string const& id)> on_key)
{
    auto* self = new WindowKeys { std::move(keys), std::move(on_key), {} };
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), self);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_release), self);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), self);
    // The window owns the state and deletes it when it is finalized.
    g_object_set_data_full(G_OBJECT(window), "vantrel-window-keys", self, [](gpointer data) { delete static_cast<WindowKeys*>(data); });
}

}
