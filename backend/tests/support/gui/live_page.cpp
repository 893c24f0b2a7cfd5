/*
 * Builds a working page in a real window and then drives it from the test's own thread. The
 * constructor writes a one-line index.html, bundles its folder, wires window, page, modules and
 * bridge together, and starts the load last. Nothing runs in the background: the page makes
 * progress only while spin_until() turns the GLib main loop, so loading, reloading and running
 * scripts all wait through it. The web view's callbacks report back by setting flags that those
 * waits poll.
 */
#include "support/gui/live_page.h"

#include "gui/asset_scheme.h"
#include "gui/gui_modules.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vantrel::testing {

namespace {

std::string built_bootstrap()
{
    std::ifstream file(std::filesystem::path(VANTREL_UI_DIST) / "ipc-bootstrap.js", std::ios::binary);
    if (!file)
        throw std::runtime_error("the UI's build has no ipc-bootstrap.js: build the UI first");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}

bool LivePage::display_available()
{
    // Without DISPLAY, GTK is not tried at all. When this answers true, GTK has also been
    // initialised by the call.
    return std::getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
}

// The app context gets an empty asset provider because the page is served from the bundle made
// below.
LivePage::LivePage(std::filesystem::path const& data_folder, ipc::Dispatcher& dispatcher)
    : m_context(build_app_context(assets::AssetProvider(assets::AssetTables {})))
    , m_dist(data_folder / "dist")
{
    std::filesystem::create_directories(m_dist);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // from_folder() reads the folder.
    std::ofstream(m_dist / "index.html") << "<!doctype html><html><head><title>live</title></head><body></body></html>";
    auto bundle = assets::AssetBundle::from_folder(m_dist);
    if (!bundle)
        throw std::runtime_error(bundle.error());
    m_bundle.emplace(bundle.take());
    m_provider.emplace(m_bundle->tables());
    m_window.emplace(m_context.config.main_window(), data_folder, gui::AutomationMode::Off);
    m_page = std::make_shared<gui::WebPage>(m_window->view());
    gui::register_asset_scheme(m_window->context(), m_window->view(), *m_provider);
    m_modules.emplace(m_context.permissions, m_page);
    gui::add_window_module(*m_modules, *m_window, m_context.config);
    gui::add_event_module(*m_modules, *m_page);
    gui::add_channel_module(*m_modules, *m_page);
    m_bridge.emplace(m_window->content_manager(), m_window->view(), m_page, dispatcher, *m_modules, built_bootstrap());
    // Connected before load(), so that the finish of the first load cannot be missed. The handler
    // writes straight into m_loaded through its address.
    g_signal_connect(m_window->view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(data) = true;
    }), &m_loaded);
    m_window->load("vantrel://localhost/index.html");
    m_window->show();
    if (!wait_loaded())
        throw std::runtime_error("the page did not load");
}

LivePage::~LivePage()
{
    // Others may still share the page through page_link(), so it is detached while the window and
    // its view still exist.
    if (m_page)
        m_page->detach();
}

bool LivePage::wait_loaded()
{
    return spin_until([this] { return m_loaded; });
}

bool LivePage::reload()
{
    // Cleared before the reload starts: the flag is still true from the previous load and would
    // end the wait at once.
    m_loaded = false;
    webkit_web_view_reload(m_window->view());
    return wait_loaded();
}

bool LivePage::spin_until(std::function<bool()> const& done, std::chrono::milliseconds limit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // The iteration does not block, so the deadline is checked even when no event arrives. The
        // short sleep comes only when nothing was dispatched, which keeps an idle wait from using
        // a whole core.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Asked once more, so a condition that came true in the last iteration counts even if the
    // deadline has passed.
    return done();
}

void LivePage::spin_for(std::chrono::milliseconds duration)
{
    spin_until([] { return false; }, duration);
}

Json LivePage::run(std::string const& body)
{
    struct Pending {
        bool done { false };
        std::string json;
    } pending;
    // The length -1 means that the body ends at its null byte. The callback runs on this thread,
    // inside the spin_until() below, so `pending` needs no lock.
    webkit_web_view_call_async_javascript_function(m_window->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (value) {
                char* json = jsc_value_to_json(value, 0);
                // A result without a JSON text is answered as null.
                pending->json = json ? json : "null";
                g_free(json);
                g_object_unref(value);
            } else {
                // A script that throws is not an exception here: the caller gets a JSON string
                // that starts with "error: ". dump() quotes and escapes the message so that the
                // parse below can read it.
                pending->json = Json(std::string("error: ") + error->message).dump();
                g_error_free(error);
            }
            pending->done = true;
        },
        &pending);
    spin_until([&] { return pending.done; });
    return Json::parse(pending.json);
}

}
