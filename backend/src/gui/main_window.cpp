/*
 * Builds the GTK window around the web view, keeps the view's navigation on our own host and turns
 * window requests into GTK calls. Signal handlers feed the state that the methods read: button
 * events fill m_press, which a move or resize drag uses up, and window-state events fill m_state
 * for the minimized and fullscreen queries. Closing runs through the delete event, where m_closing
 * and the close-request handler decide whether the window stays. Sizes and positions are reported
 * in device pixels.
 */
#include "gui/main_window.h"

#include "base/version.h"
#include "gui/notification_permissions.h"

#include <utility>

namespace vantrel::gui {

namespace {

GObjectRef<WebKitWebContext> make_context(std::filesystem::path const& data_folder, AutomationMode automation)
{
    auto const web_data = data_folder / "webview";
    auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", (web_data / "data").c_str(),
        "base-cache-directory", (web_data / "cache").c_str(),
        nullptr));
    auto context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Automation has to be allowed on the context as well as set on the view in the constructor; a
    // driver's session starts from the context.
    if (automation == AutomationMode::On)
        webkit_web_context_set_automation_allowed(context.get(), TRUE);
    return context;
}

// Navigations of the main frame stay inside our own origin; new windows are never opened
// (external links go to the system handler through the link interception).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // FALSE leaves the decision to WebKit's default, so responses are not judged here. TRUE means
    // that the decision has been made.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    char const* uri = webkit_uri_request_get_uri(request);
    // Only the address is examined, not the frame that navigates. A blank page passes because it
    // has no host to compare.
    if (!g_str_has_prefix(uri, "vantrel://localhost/") && g_strcmp0(uri, "about:blank") != 0) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* on_create_web_view(WebKitAutomationSession*, gpointer view)
{
    // The session is given the window's existing view instead of a new one, so the driver works on
    // the page the user would see.
    return GTK_WIDGET(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    webkit_application_info_set_version(info, 1, 1, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}

// The context and the content manager are initialised before the view because it takes both as
// construction properties, which cannot be changed afterwards. A new widget starts with a floating
// reference; sinking it makes this object an owner beside the container.
MainWindow::MainWindow(WindowConfig const& config, std::filesystem::path const& data_folder, AutomationMode automation)
    : m_context(make_context(data_folder, automation))
    , m_content_manager(GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
    , m_view(GObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
          "web-context", m_context.get(),
          "user-content-manager", m_content_manager.get(),
          "is-controlled-by-automation", automation == AutomationMode::On,
          nullptr))))
{
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    // Both registrations come before the first load. The scheme then counts as a secure context,
    // and requests to it from another origin follow the CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, "vantrel");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vantrel");

    WebKitSettings* settings = webkit_web_view_get_settings(m_view.get());
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    g_signal_connect(m_view.get(), "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    grant_notifications_to_own_origin(m_context.get());
    refuse_notification_requests(m_view.get());
    if (automation == AutomationMode::On)
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(on_automation_started), m_view.get());

    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, config.title.c_str());
    gtk_window_set_decorated(m_window, config.decorations);
    gtk_window_set_resizable(m_window, config.resizable);
    gtk_window_set_default_size(m_window, config.width, config.height);
    GdkGeometry hints {};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);

    // The overlay sits between window and view so that further widgets can be laid over the page.
    m_overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_view.get()));
    gtk_container_add(GTK_CONTAINER(m_window), m_overlay);

    // These handlers run before the view's own handling of the event, so a press is recorded even
    // when the page consumes it.
    g_signal_connect(m_view.get(), "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(m_view.get(), "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
}

void MainWindow::load(std::string const& uri)
{
    webkit_web_view_load_uri(m_view.get(), uri.c_str());
}

void MainWindow::show()
{
    gtk_widget_show_all(GTK_WIDGET(m_window));
    gtk_window_present(m_window);
    gtk_widget_grab_focus(GTK_WIDGET(m_view.get()));
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<MainWindow*>(data);
    // A double click also sends a GDK_2BUTTON_PRESS event, which is passed over so that only plain
    // presses are recorded. Root coordinates lose their fraction: 812.7 becomes 812.
    if (event->type == GDK_BUTTON_PRESS)
        self->m_press = { true, event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time };
    return FALSE;
}

gboolean MainWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer data)
{
    // The release of any button clears the mark. The other fields keep old values, which are read
    // only after take_held_press has succeeded.
    static_cast<MainWindow*>(data)->m_press.held = false;
    return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    static_cast<MainWindow*>(data)->m_state = event->new_window_state;
    return FALSE;
}

void MainWindow::minimize() { gtk_window_iconify(m_window); }

void MainWindow::toggle_maximize()
{
    // The window manager carries out the change later, so a query right after this call may still
    // give the old state.
    if (is_maximized())
        unmaximize();
    else
        maximize();
}

void MainWindow::maximize() { gtk_window_maximize(m_window); }
void MainWindow::unmaximize() { gtk_window_unmaximize(m_window); }

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<MainWindow*>(data);
    // TRUE keeps the window and FALSE lets GTK destroy it. The handler is asked only when close()
    // has not been called, and without a handler the window closes.
    return !self->m_closing && self->m_keep_open && self->m_keep_open();
}

void MainWindow::close()
{
    // Set before the request because gtk_window_close sends a delete event too; otherwise
    // on_delete would ask the handler again.
    m_closing = true;
    gtk_window_close(m_window);
}

void MainWindow::set_close_request_handler(std::function<bool()> keep_open) { m_keep_open = std::move(keep_open); }

bool MainWindow::take_held_press()
{
    // Without a held button such a drag would grab the pointer and eat the next click.
    if (!m_press.held)
        return false;
    // Once the window manager runs the drag, the button's release may never reach the view.
    // Clearing the mark here limits a press to one drag.
    m_press.held = false;
    return true;
}

bool MainWindow::start_dragging()
{
    if (!take_held_press())
        return false;
    // The drag starts from the recorded press, not from the pointer's present place, so the window
    // keeps its offset to the point that was grabbed.
    gtk_window_begin_move_drag(m_window, static_cast<gint>(m_press.button), m_press.x_root, m_press.y_root, m_press.time);
    return true;
}

bool MainWindow::start_resizing(GdkWindowEdge edge)
{
    // The maximized test comes first, so a refused resize leaves the press unused and a move can
    // still take it.
    if (is_maximized() || !take_held_press())
        return false;
    gtk_window_begin_resize_drag(m_window, edge, static_cast<gint>(m_press.button), m_press.x_root, m_press.y_root, m_press.time);
    return true;
}

bool MainWindow::is_maximized() const { return gtk_window_is_maximized(m_window); }
bool MainWindow::is_minimized() const { return m_state & GDK_WINDOW_STATE_ICONIFIED; }
bool MainWindow::is_fullscreen() const { return m_state & GDK_WINDOW_STATE_FULLSCREEN; }
bool MainWindow::is_focused() const { return gtk_window_is_active(m_window); }
bool MainWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(m_window)); }

Json MainWindow::inner_size() const
{
    int width = 0, height = 0;
    gtk_window_get_size(m_window, &width, &height);
    // GTK counts in logical pixels: 1200 by 800 at scale 2 is reported as 2400 by 1600.
    int const scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
    return Json { { "width", width * scale }, { "height", height * scale } };
}

Json MainWindow::outer_position() const
{
    int x = 0, y = 0;
    gtk_window_get_position(m_window, &x, &y);
    int const scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
    return Json { { "x", x * scale }, { "y", y * scale } };
}

// GTK's factor is a whole number, so the double never carries a fraction.
double MainWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(m_window)); }

}
