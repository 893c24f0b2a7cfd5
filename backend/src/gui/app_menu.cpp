/*
 * Installs a single window key, Ctrl+Shift+W, whose press hands the item id "close-tab" to the
 * given callback.
 */
#include "gui/app_menu.h"

#include "gui/window_keys.h"

namespace vantrel::gui {

void build_app_menu(GtkWindow* window, std::function<void(std::string const& item_id)> on_menu_event)
{
    install_window_keys(window, { WindowKey { GDK_KEY_w, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), "close-tab" } },
        std::move(on_menu_event));
}

}
