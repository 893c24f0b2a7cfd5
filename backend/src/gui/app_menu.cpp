#include "gui/app_menu.h"

namespace vantrel::gui {

namespace {

struct MenuItem {
    std::string id;
    std::function<void(std::string const&)> handler;
};

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data)
{
    auto* item = static_cast<MenuItem*>(data);
    item->handler(item->id);
    return TRUE;
}

}

void build_app_menu(GtkWindow* window, std::function<void(std::string const& item_id)> on_menu_event)
{
    GtkAccelGroup* group = gtk_accel_group_new();
    auto* close_tab = new MenuItem { "close-tab", std::move(on_menu_event) };
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator), close_tab, [](gpointer data, GClosure*) { delete static_cast<MenuItem*>(data); });
    gtk_accel_group_connect(group, GDK_KEY_W, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), GTK_ACCEL_VISIBLE, closure);
    gtk_window_add_accel_group(window, group);
    g_object_unref(group);
}

}
