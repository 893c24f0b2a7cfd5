/*
 * Shows web pages in labelled views laid over the main view and lets coroutines drive them.
 * create, navigate and the other awaitable methods pack their arguments into a work item; post
 * queues it, the GTK main loop runs it through run_posted and drain, and its resume call wakes the
 * caller. m_views has no lock and belongs to the GTK thread, while m_mutex guards the queue and
 * the detached flag. After detach, work is still called, but with alive false, so that no caller
 * waits forever.
 */
#include "gui/child_web_views.h"

#include "base/resume.h"
#include "base/json.h"
#include "gui/notification_permissions.h"
#include "net/browser_address.h"

#include <algorithm>
#include <cmath>

namespace vantrel::gui {

namespace {

constexpr char kNavigatedEvent[] = "browser:navigated";

// The floor of 1 on the size; also for a value that is not a number.
ipc::ViewBounds floored(ipc::ViewBounds bounds)
{
    // The negated test is what catches NaN, for which every ordered comparison is false; "width <
    // 1" would let it through.
    if (!(bounds.width >= 1))
        bounds.width = 1;
    if (!(bounds.height >= 1))
        bounds.height = 1;
    return bounds;
}

// GTK places widgets at whole logical points; far-off values only park the view.
int to_points(double value)
{
    constexpr double kLimit = 1'000'000;
    // NaN passes through std::clamp unchanged and has no defined result in std::lround, so it is
    // taken out first. The clamp keeps the rest within int: 12.5 becomes 13, and infinity 1000000.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

// A page's request for a new window shows its address in the same view; a blank new window has
// nothing to show there.
void open_in_place(WebKitWebView* view, WebKitNavigationAction* action)
{
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto address = net::parse_web_url(uri ? uri : "");
    // Any other scheme, "about" for instance, leaves the view on its present page.
    if (address && (address.value().scheme == "http" || address.value().scheme == "https"))
        webkit_web_view_load_uri(view, address.value().href().c_str());
}

// Script-opened windows (window.open) come here rather than through the policy.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    open_in_place(view, action);
    // Null tells WebKit that no new view was made, so the script's window.open gets no window.
    return nullptr;
}

}

// The uri_changed handler holds a plain pointer to this object, so it must keep its address while
// connected; the map therefore stores it by unique_ptr. The owner pointer holds because the
// owner's map owns the entry.
struct ChildWebViews::View {
    ChildWebViews* owner { nullptr };
    std::string label;
    GObjectRef<WebKitWebView> widget;
    SignalConnection decide_policy;
    SignalConnection uri_changed;
    SignalConnection create;
};

ChildWebViews::ChildWebViews(GtkOverlay* overlay, std::filesystem::path const& data_folder, std::shared_ptr<ipc::PageLink> page)
    : m_fixed(gtk_fixed_new())
    , m_data_folder(data_folder)
    , m_page(std::move(page))
{
    gtk_overlay_add_overlay(overlay, m_fixed);
    // Clicks outside the child views reach the main view below.
    gtk_overlay_set_overlay_pass_through(overlay, m_fixed, TRUE);
    // Shown by match_layer_to_views only, not by the window's show-all.
    gtk_widget_set_no_show_all(m_fixed, TRUE);
}

// Needed after each step that adds, removes, shows or hides a view. gtk_widget_get_visible reads a
// widget's own flag and not its parents', so a view set visible counts even while the layer is
// still hidden.
void ChildWebViews::match_layer_to_views()
{
    // GTK's drop-target search ignores pass-through: a shown layer, even an empty one, would
    // take every drag over the window from the main view. It shows only while a view does.
    bool const any = std::any_of(m_views.begin(), m_views.end(),
        [](auto const& entry) { return gtk_widget_get_visible(GTK_WIDGET(entry.second->widget.get())); });
    gtk_widget_set_visible(m_fixed, any);
}

ChildWebViews::~ChildWebViews()
{
    detach();
}

// The flag is set before the queue is drained: a post that comes in between either got into the
// queue and is drained here, or sees the flag and runs its work itself. A second call, such as the
// destructor's, does nothing.
void ChildWebViews::detach()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_detached)
            return;
        m_detached = true;
    }
    drain(false);
    // The window took its widgets with it; only our references remain.
    m_views.clear();
}

// Takes ownership of the work and sees that it is called, with true on the main loop or with false
// on the calling thread once detached.
void ChildWebViews::post(Work work)
{
    bool queued = false, first = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_detached) {
            first = m_work.empty();
            m_work.push_back(std::move(work));
            queued = true;
        }
    }
    if (!queued) {
        work(false);
        return;
    }
    // Only the post that finds the queue empty schedules a callback; later ones ride along with
    // it. The call is made after the lock is released, as GLib may run the callback at once on
    // this thread, and drain takes the lock again. The weak pointer keeps a pending callback from
    // prolonging the object's life.
    if (first)
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &ChildWebViews::run_posted, new std::weak_ptr<ChildWebViews>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<ChildWebViews>*>(data); });
}

gboolean ChildWebViews::run_posted(gpointer data)
{
    if (auto self = static_cast<std::weak_ptr<ChildWebViews>*>(data)->lock())
        self->drain(true);
    return G_SOURCE_REMOVE;
}

// The queue is swapped out under the lock and run without it, so an item may post again without
// blocking itself. Such a post finds the queue empty and schedules a callback of its own.
void ChildWebViews::drain(bool alive)
{
    std::vector<Work> work;
    {
        std::lock_guard lock(m_mutex);
        work.swap(m_work);
    }
    for (auto& item : work)
        item(alive);
}

WebKitWebView* ChildWebViews::find(std::string const& label) const
{
    auto it = m_views.find(label);
    return it == m_views.end() ? nullptr : it->second->widget.get();
}

// Made on first use and then shared by all child views, so they have cookies and cache in common,
// in folders of their own below the data folder.
WebKitWebContext* ChildWebViews::context()
{
    if (!m_context) {
        auto const web_data = m_data_folder / "webview" / "browser";
        auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", (web_data / "data").c_str(),
            "base-cache-directory", (web_data / "cache").c_str(),
            nullptr));
        m_context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    }
    return m_context.get();
}

// Expects a view that is already in m_fixed and a size that has been through floored.
void ChildWebViews::place(WebKitWebView* view, ipc::ViewBounds bounds)
{
    gtk_fixed_move(GTK_FIXED(m_fixed), GTK_WIDGET(view), to_points(bounds.x), to_points(bounds.y));
    gtk_widget_set_size_request(GTK_WIDGET(view), to_points(bounds.width), to_points(bounds.height));
}

// Runs on the GTK thread for a label not yet in m_views: create looks it up first in the same work
// item. Replacing an entry here would drop its View without destroying the widget.
Result<Unit> ChildWebViews::add(std::string const& label, std::string const& uri, ipc::ViewBounds bounds)
{
    // Its own content manager: no script-message handler, no injected script.
    auto content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto entry = std::make_unique<View>();
    entry->owner = this;
    entry->label = label;
    entry->widget = GObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", context(),
        "user-content-manager", content.get(),
        nullptr)));
    WebKitWebView* view = entry->widget.get();
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The handlers are connected before the load at the end, so the very first navigation already
    // passes the policy and is reported.
    entry->decide_policy = SignalConnection(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    entry->uri_changed = SignalConnection(view, "notify::uri", G_CALLBACK(on_uri_changed), entry.get());
    entry->create = SignalConnection(view, "create", G_CALLBACK(on_create), nullptr);
    refuse_notification_requests(view);

    gtk_fixed_put(GTK_FIXED(m_fixed), GTK_WIDGET(view), to_points(bounds.x), to_points(bounds.y));
    gtk_widget_set_size_request(GTK_WIDGET(view), to_points(bounds.width), to_points(bounds.height));
    gtk_widget_show(GTK_WIDGET(view));
    m_views[label] = std::move(entry);
    match_layer_to_views();
    webkit_web_view_load_uri(view, uri.c_str());
    return Unit {};
}

// Every navigation of a child view, its frames' included, passes here before it starts: only
// what a page may load goes on. A link to a new window opens in the same view.
gboolean ChildWebViews::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // Other decisions, those on responses, are left to WebKit's default handling; TRUE below means
    // the decision has been made here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto address = net::parse_web_url(uri ? uri : "");
    if (!address || !net::may_load_in_page(address.value())) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        // The load this starts is a navigation of its own and comes through this handler again.
        open_in_place(view, action);
        return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

// The view's address is its top frame's: it changes as a navigation that the policy let through
// starts, follows its redirects and the page's own history changes, and never with a frame's.
void ChildWebViews::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data)
{
    auto const* entry = static_cast<View const*>(data);
    char const* uri = webkit_web_view_get_uri(view);
    auto address = net::parse_browser_address(uri ? uri : "");
    // An address that does not parse, an empty one included, sends no event.
    if (address)
        entry->owner->m_page->emit(kNavigatedEvent, Json { { "label", entry->label }, { "url", address.value().href() } });
}

// The arguments move into the closure at the call, not when the result is awaited, and self keeps
// the object alive until the work has run. Each path through the work calls resume once; without
// that the caller would never wake.
asio::awaitable<Result<Unit>> ChildWebViews::create(std::string label, std::string url, ipc::ViewBounds bounds)
{
    auto start = [self = shared_from_this(), label = std::move(label), url = std::move(url), bounds = floored(bounds)](auto resume) {
        self->post([self, label, url, bounds, resume](bool alive) {
            // Creation needs a live window, so a detached layer is an error here, while the
            // methods below then finish quietly.
            if (!alive)
                return resume(Result<Unit>(fail("no main window")));
            // A kept view is only placed and shown again: its page stays, whatever `url` says.
            if (WebKitWebView* view = self->find(label)) {
                self->place(view, bounds);
                gtk_widget_show(GTK_WIDGET(view));
                self->match_layer_to_views();
                return resume(Result<Unit>(Unit {}));
            }
            auto address = net::parse_browser_address(url);
            if (!address)
                return resume(Result<Unit>(fail(address.error())));
            resume(self->add(label, address.value().href(), bounds));
        });
    };
    return resume_on_executor<Result<Unit>>(std::move(start));
}

// A label without a view counts as success, and its url is then not even parsed; a bad address is
// an error only when there is a view to load it.
asio::awaitable<Result<Unit>> ChildWebViews::navigate(std::string label, std::string url)
{
    auto start = [self = shared_from_this(), label = std::move(label), url = std::move(url)](auto resume) {
        self->post([self, label, url, resume](bool alive) {
            WebKitWebView* view = alive ? self->find(label) : nullptr;
            if (!view)
                return resume(Result<Unit>(Unit {}));
            auto address = net::parse_browser_address(url);
            if (!address)
                return resume(Result<Unit>(fail(address.error())));
            webkit_web_view_load_uri(view, address.value().href().c_str());
            resume(Result<Unit>(Unit {}));
        });
    };
    return resume_on_executor<Result<Unit>>(std::move(start));
}

// Resumes once the script is handed to the view, without waiting for it to run. No callback is
// given, so its result and errors go unreported.
asio::awaitable<void> ChildWebViews::run_script(std::string label, std::string script)
{
    auto start = [self = shared_from_this(), label = std::move(label), script = std::move(script)](auto resume) {
        self->post([self, label, script, resume](bool alive) {
            if (WebKitWebView* view = alive ? self->find(label) : nullptr)
                webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
            resume();
        });
    };
    return resume_on_executor<>(std::move(start));
}

// A hidden view stays in m_views with its page, and create with the same label shows it again.
asio::awaitable<void> ChildWebViews::set_visible(std::string label, bool visible)
{
    auto start = [self = shared_from_this(), label = std::move(label), visible](auto resume) {
        self->post([self, label, visible, resume](bool alive) {
            if (WebKitWebView* view = alive ? self->find(label) : nullptr) {
                gtk_widget_set_visible(GTK_WIDGET(view), visible);
                self->match_layer_to_views();
            }
            resume();
        });
    };
    return resume_on_executor<>(std::move(start));
}

// Changes no visibility, so the layer needs no matching afterwards. A hidden view takes its new
// place as well.
asio::awaitable<void> ChildWebViews::set_bounds(std::string label, ipc::ViewBounds bounds)
{
    auto start = [self = shared_from_this(), label = std::move(label), bounds = floored(bounds)](auto resume) {
        self->post([self, label, bounds, resume](bool alive) {
            if (WebKitWebView* view = alive ? self->find(label) : nullptr)
                self->place(view, bounds);
            resume();
        });
    };
    return resume_on_executor<>(std::move(start));
}

asio::awaitable<void> ChildWebViews::close(std::string label)
{
    auto start = [self = shared_from_this(), label = std::move(label)](auto resume) {
        self->post([self, label, resume](bool alive) {
            // With the layer gone, end stands for "nothing to close", the same as for an unknown
            // label.
            auto it = alive ? self->m_views.find(label) : self->m_views.end();
            if (it != self->m_views.end()) {
                self->destroy(it);
                self->match_layer_to_views();
            }
            resume();
        });
    };
    return resume_on_executor<>(std::move(start));
}

// Works on m_views directly instead of through post, so it must be called on the GTK thread. It
// takes the first entry each time because destroy erases the one it is given.
void ChildWebViews::close_all()
{
    while (!m_views.empty())
        destroy(m_views.begin());
    match_layer_to_views();
}

// The signals go first, so that destroying the widget cannot call a handler with this View. The
// entry is erased last, as it holds the reference to the widget, and the iterator is invalid
// afterwards.
void ChildWebViews::destroy(std::map<std::string, std::unique_ptr<View>>::iterator view)
{
    view->second->decide_policy.disconnect();
    view->second->uri_changed.disconnect();
    view->second->create.disconnect();
    gtk_widget_destroy(GTK_WIDGET(view->second->widget.get()));
    m_views.erase(view);
}

}
