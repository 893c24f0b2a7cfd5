#pragma once

// A real main window and web view with our IPC bridge, page pushes and asset scheme, serving a
// minimal page: for tests and benchmarks of what crosses between backend and page. The page
// bootstrap is the UI's build of it.

#include "config/app_context.h"
#include "assets/asset_bundle.h"
#include "ipc/dispatcher.h"
#include "gui/ipc_bridge.h"
#include "gui/main_window.h"
#include "gui/module_router.h"
#include "gui/web_page.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::testing {

class LivePage {
public:
    // Needs a display (gtk_init_check must succeed). `data_folder` keeps the web view's data.
    LivePage(std::filesystem::path const& data_folder, ipc::Dispatcher& dispatcher);
    ~LivePage();

    static bool display_available();

    // Runs the main loop until `done` or `limit`; answers `done()`.
    bool spin_until(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
    void spin_for(std::chrono::milliseconds duration);

    // Runs a function body in the page ("return ...") and answers its value as JSON; a
    // returned promise is awaited.
    Json run(std::string const& body);

    gui::WebPage& page() { return *m_page; }
    std::shared_ptr<gui::WebPage> const& page_link() { return m_page; }
    WebKitWebView* view() { return m_window->view(); }
    gui::MainWindow& window() { return *m_window; }
    // Reloads the page and waits until it has loaded.
    bool reload();

private:
    bool wait_loaded();

    AppContext m_context;
    std::filesystem::path m_dist;
    std::optional<assets::AssetBundle> m_bundle;
    std::optional<assets::AssetProvider> m_provider;
    std::optional<gui::MainWindow> m_window;
    std::shared_ptr<gui::WebPage> m_page;
    std::optional<gui::ModuleRouter> m_modules;
    std::optional<gui::IpcBridge> m_bridge;
    bool m_loaded { false };
};

}
