#pragma once

// The pages of the integrated browser: native web views in the main window's overlay, above the
// main view, each at the place of its browser pane. They live in a web context of their own,
// with their own website data and no script-message handler, so no page there reaches our
// scheme or our IPC.

#include "gui/gobject_ref.h"
#include "ipc/channel.h"
#include "ipc/child_views.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::gui {

class ChildWebViews final : public ipc::ChildViews, public std::enable_shared_from_this<ChildWebViews> {
public:
    // Main thread. Navigations are reported to `page` as "browser:navigated".
    ChildWebViews(GtkOverlay* overlay, std::filesystem::path const& data_folder, std::shared_ptr<ipc::PageLink> page);
    ~ChildWebViews() override;

    asio::awaitable<Result<Unit>> create(std::string label, std::string url, ipc::ViewBounds bounds) override;
    asio::awaitable<Result<Unit>> navigate(std::string label, std::string url) override;
    asio::awaitable<void> run_script(std::string label, std::string script) override;
    asio::awaitable<void> set_visible(std::string label, bool visible) override;
    asio::awaitable<void> set_bounds(std::string label, ipc::ViewBounds bounds) override;
    asio::awaitable<void> close(std::string label) override;

    // Main thread, when the window goes: every view is destroyed and later calls do nothing.
    void detach();
    // Main thread: the main page started a new document, which knows none of the old one's views.
    void close_all();

private:
    struct View;
    // Runs on the main thread with `alive` true, or with false once the window is gone.
    using Work = std::function<void(bool alive)>;

    void post(Work work);
    static gboolean run_posted(gpointer self);
    void drain(bool alive);

    // Main thread.
    WebKitWebView* find(std::string const& label) const;
    Result<Unit> add(std::string const& label, std::string const& uri, ipc::ViewBounds bounds);
    void place(WebKitWebView* view, ipc::ViewBounds bounds);
    void destroy(std::map<std::string, std::unique_ptr<View>>::iterator view);
    void match_layer_to_views();
    WebKitWebContext* context();
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer view);

    GtkWidget* m_fixed;
    std::filesystem::path m_data_folder;
    std::shared_ptr<ipc::PageLink> m_page;
    GObjectRef<WebKitWebContext> m_context;
    std::map<std::string, std::unique_ptr<View>> m_views;

    std::mutex m_mutex;
    std::vector<Work> m_work;
    bool m_detached { false };
};

}
