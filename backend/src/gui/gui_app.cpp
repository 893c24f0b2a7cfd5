/*
 * Builds the main window and everything the page can call, then runs the GTK main loop until the
 * window is destroyed. Calls from the page arrive at the bridge, which is given the dispatcher,
 * the module router and the child views. The objects live on this one stack frame and refer to
 * each other, so their order of declaration is also their order of dependence. Startup failures
 * end the process; after the loop the connections to the page are closed before the frame goes.
 */
#include "gui/gui_app.h"

#include "base/fatal.h"
#include "gui/app_menu.h"
#include "gui/asset_scheme.h"
#include "gui/child_web_views.h"
#include "gui/confirm_dialog.h"
#include "gui/file_drop.h"
#include "gui/gui_modules.h"
#include "gui/ipc_bridge.h"
#include "gui/main_window.h"
#include "gui/module_router.h"
#include "gui/page_painting.h"
#include "gui/page_recovery.h"
#include "gui/web_page.h"
#include "gui/window_close_guard.h"
#include "store/data_dir.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace vantrel::gui {

namespace {

// The application icon of the embedded assets (1024 by 1024) as the window's icon.
void set_window_icon(GtkWindow* window, assets::AssetProvider const& assets)
{
    // The icon is optional: without the asset the window keeps its default one.
    auto png = assets.get("/icon.png");
    if (!png)
        return;
    auto loader = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    // The picture is complete only after a successful close, so it is fetched from the loader
    // after that. The window takes its own reference, and the loader may go at the end of this
    // function.
    if (gdk_pixbuf_loader_write(loader.get(), png->data(), png->size(), nullptr) && gdk_pixbuf_loader_close(loader.get(), nullptr))
        gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader.get()));
    else
        gdk_pixbuf_loader_close(loader.get(), nullptr);
}

}

GuiEnding run_gui(AppContext context, ipc::Dispatcher& dispatcher, std::vector<RuntimeModule> modules, std::function<void()> page_replaced, store::DroppedFiles& dropped)
{
    // Set before GTK starts, since GDK derives the window's class name from the program name.
    g_set_prgname("vantrel");
    if (!gtk_init_check(nullptr, nullptr))
        fatal_exit("error while running application: cannot open the display");
    choose_page_painting();

    auto data_folder = store::app_data_dir();
    if (!data_folder)
        fatal_exit("Failed to setup app: " + data_folder.error());
    auto bootstrap = context.assets.get("/ipc-bootstrap.js");
    if (!bootstrap)
        fatal_exit("Failed to setup app: the page bootstrap is missing from the embedded assets");

    // The presence of the variable decides, not its value: set but empty also means On.
    AutomationMode const automation = std::getenv("WEBKIT_INSPECTOR_SERVER") ? AutomationMode::On : AutomationMode::Off;
    WindowConfig const& config = context.config.main_window();
    MainWindow window(config, data_folder.value(), automation);
    auto page = std::make_shared<WebPage>(window.view());
    register_asset_scheme(window.context(), window.view(), context.assets);
    set_window_icon(window.window(), context.assets);
    install_file_drop(window.view(), page, dropped);
    WindowCloseGuard close_guard(window, page);

    // Stays Quit unless the page asks for a restart. That handler changes it through a reference
    // and closes the window, so both endings leave through the same gtk_main return.
    GuiEnding ending = GuiEnding::Quit;
    ModuleRouter router(context.permissions, page);
    add_window_module(router, window, context.config);
    add_event_module(router, *page);
    add_channel_module(router, *page);
    add_app_module(router, context.config);
    add_opener_module(router);
    add_dialog_open(router, window);
    add_clipboard_module(router);
    add_process_module(router, [&] {
        ending = GuiEnding::Restart;
        window.close();
    });
    add_confirm_dialog(router, window.window());
    for (auto& module : modules)
        router.add(std::move(module));

    IpcBridge bridge(window.content_manager(), window.view(), page, dispatcher, router,
        std::string_view(reinterpret_cast<char const*>(bootstrap->data()), bootstrap->size()));
    auto child_views = std::make_shared<ChildWebViews>(window.overlay(), data_folder.value(), page);
    bridge.serve_child_views(child_views);
    // What the old document opened is of no use to a new one.
    struct DocumentEnd {
        // References to locals of run_gui, reached from a signal through a raw pointer. The
        // connection below is declared after this object and is therefore disconnected before it
        // is destroyed.
        ModuleRouter& router;
        ChildWebViews& child_views;
        std::function<void()> const& page_replaced;
    } document_end { router, *child_views, page_replaced };
    SignalConnection new_document(window.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // WebKit sends this signal at several stages of one load; acting on the first stage alone
        // cleans up once, before the new document can open anything of its own.
        if (event != WEBKIT_LOAD_STARTED)
            return;
        auto* ended = static_cast<DocumentEnd*>(data);
        ended->router.page_replaced();
        ended->child_views.close_all();
        if (ended->page_replaced)
            ended->page_replaced();
    }), &document_end);

    build_app_menu(window.window(), [page](std::string const& id) {
        if (id == "close-tab")
            page->emit("shortcut", "close-tab");
    });
    // Destroying the window is what makes gtk_main return below.
    g_signal_connect(window.window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    auto const start_uri = "vantrel://localhost/" + config.url;
    // Created before the first load, as are the scheme, the bridge and the load handler, so that
    // the first document already finds them in place.
    PageRecovery recovery(window, start_uri);
    window.load(start_uri);
    window.show();
    gtk_main();
    // The window's widgets may already be destroyed here, while other holders can still keep
    // `page` and `child_views` alive through their shared pointers. Detaching both tells them that
    // the window is gone.
    bridge.close();
    page->detach();
    child_views->detach();
    return ending;
}

}
