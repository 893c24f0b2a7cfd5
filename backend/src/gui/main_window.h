#pragma once

// The one window "main": a frameless GtkWindow holding the main web view over our own scheme.

#include "config/configuration.h"
#include "gui/gobject_ref.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

namespace vantrel::gui {

enum class AutomationMode {
    Off,
    // Driven by WebKitWebDriver: the view is controlled by automation.
    On,
};

class MainWindow {
public:
    MainWindow(WindowConfig const& config, std::filesystem::path const& data_folder, AutomationMode automation);
    MainWindow(MainWindow const&) = delete;
    MainWindow& operator=(MainWindow const&) = delete;

    GtkWindow* window() const { return m_window; }
    WebKitWebView* view() const { return m_view.get(); }
    WebKitWebContext* context() const { return m_context.get(); }
    WebKitUserContentManager* content_manager() const { return m_content_manager.get(); }
    GtkOverlay* overlay() const { return GTK_OVERLAY(m_overlay); }

    void load(std::string const& uri);
    void show();

    void minimize();
    void toggle_maximize();
    void maximize();
    void unmaximize();
    // Closes the window without asking anyone.
    void close();
    // Asked when the window is to close any other way (the window manager's close): answering
    // true keeps it open, and the one asked closes it later with close().
    void set_close_request_handler(std::function<bool()> keep_open);
    // Begin a move or resize drag only while the button that started it is still held.
    bool start_dragging();
    bool start_resizing(GdkWindowEdge edge);

    bool is_maximized() const;
    bool is_minimized() const;
    bool is_fullscreen() const;
    bool is_focused() const;
    bool is_visible() const;
    Json inner_size() const;
    Json outer_position() const;
    double scale_factor() const;

private:
    // Takes the held button for a drag the window manager runs; false when none is held.
    bool take_held_press();

    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);

    GObjectRef<WebKitWebContext> m_context;
    GObjectRef<WebKitUserContentManager> m_content_manager;
    // Ours until the window is gone: pushes to the page may still look at it after the
    // window's destruction has let go of the widget tree.
    GObjectRef<WebKitWebView> m_view;
    GtkWindow* m_window { nullptr };
    GtkWidget* m_overlay { nullptr };
    GdkWindowState m_state {};
    std::function<bool()> m_keep_open;
    bool m_closing { false };

    struct Press {
        bool held { false };
        guint button { 0 };
        int x_root { 0 };
        int y_root { 0 };
        guint32 time { 0 };
    } m_press;
};

}
