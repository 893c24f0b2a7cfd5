#include "gui/gui_app.h"

#include "base/fatal.h"
#include "net/http_plugin.h"
#include "gui/app_menu.h"
#include "gui/asset_scheme.h"
#include "gui/ipc_bridge.h"
#include "gui/main_window.h"
#include "gui/module_commands.h"
#include "gui/web_page.h"
#include "store/data_dir.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace vantrel::gui {

namespace {

// The application icon of the embedded assets (1024 by 1024) as the window's icon.
void set_window_icon(GtkWindow* window, assets::AssetProvider const& assets)
{
    auto png = assets.get("/icon.png");
    if (!png)
        return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr))
        gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
    else
        gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
}

// Starts this program again with the arguments it was started with.
[[noreturn]] void restart_process()
{
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    for (std::size_t start = 0; start < all.size(); start = all.find('\0', start) + 1)
        argv.push_back(all.data() + start);
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    fatal_exit("Failed to restart the application: " + std::string(strerror(errno)));
}

}

int run_gui(AppContext context, ipc::Dispatcher& dispatcher)
{
    g_set_prgname("vantrel");
    if (!gtk_init_check(nullptr, nullptr))
        fatal_exit("error while running application: cannot open the display");

    auto data_folder = store::app_data_dir();
    if (!data_folder)
        fatal_exit("Failed to setup app: " + data_folder.error());

    AutomationMode const automation = std::getenv("WEBKIT_INSPECTOR_SERVER") ? AutomationMode::On : AutomationMode::Off;
    WindowConfig const& config = context.config.main_window();
    MainWindow window(config, data_folder.value(), automation);
    auto page = std::make_shared<WebPage>(window.view());
    register_asset_scheme(window.context(), window.view(), context.assets);
    set_window_icon(window.window(), context.assets);

    bool restart_requested = false;
    ModuleCommands modules(context.config, context.permissions, window, *page,
        [&] {
            restart_requested = true;
            window.close();
        },
        [](std::string command, Json args) -> asio::awaitable<Result<Json>> {
            co_return co_await net::handle_http_command(command, args);
        });
    IpcBridge bridge(window.content_manager(), window.view(), page, dispatcher, modules);
    // A new document cannot read the bodies the old one asked for: they would wait, paused, until exit.
    g_signal_connect(window.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_STARTED)
            net::cancel_http_transfers();
    }), nullptr);

    build_app_menu(window.window(), [page](std::string const& id) {
        if (id == "close-tab")
            page->emit("shortcut", "close-tab");
    });
    g_signal_connect(window.window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    window.load("vantrel://localhost/" + config.url);
    window.show();
    gtk_main();
    page->detach();
    if (restart_requested)
        restart_process();
    return 0;
}

}
