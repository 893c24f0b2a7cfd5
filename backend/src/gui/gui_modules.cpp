/*
 * Registers the commands of the built-in modules, which translate between JSON arguments and calls
 * on the window, the page, GTK and the opener. Immediate commands return a result, with null where
 * there is nothing to report; deferred ones receive a reply object and settle it later, from a GTK
 * callback or through the page. Several handlers keep references to the window, page or router
 * passed in, so those must outlive the registered handlers.
 */
#include "gui/gui_modules.h"

#include "base/base64.h"
#include "gui/file_chooser.h"
#include "gui/main_window.h"
#include "gui/module_router.h"
#include "gui/opener.h"
#include "gui/web_page.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

namespace vantrel::gui {

namespace {

// The page names an edge or corner as the compass does.
Result<GdkWindowEdge> window_edge(std::string const& direction)
{
    // Names are compared exactly: "NorthEast" finds its corner, while "northeast" falls through to
    // the error.
    static constexpr std::pair<char const*, GdkWindowEdge> edges[] {
        { "North", GDK_WINDOW_EDGE_NORTH }, { "South", GDK_WINDOW_EDGE_SOUTH },
        { "East", GDK_WINDOW_EDGE_EAST }, { "West", GDK_WINDOW_EDGE_WEST },
        { "NorthEast", GDK_WINDOW_EDGE_NORTH_EAST }, { "NorthWest", GDK_WINDOW_EDGE_NORTH_WEST },
        { "SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST }, { "SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST },
    };
    for (auto const& [name, edge] : edges) {
        if (direction == name)
            return edge;
    }
    return fail("unknown resize direction `" + direction + "`");
}

// Base64 PNG of the picture, or null for none.
Result<Json> image_as_png(GdkPixbuf* image)
{
    if (!image)
        return Json();
    // GLib allocates the buffer, so it is released with g_free once the Base64 text has been made
    // from it.
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", &error, nullptr)) {
        // The error text is copied before g_clear_error frees it.
        std::string message = error ? error->message : "the picture could not be encoded";
        g_clear_error(&error);
        return fail("Failed reading image: " + message);
    }
    std::string encoded = base64_encode({ buffer, size });
    g_free(buffer);
    return Json(std::move(encoded));
}

// Adapts an outcome without a value to the router's result type: success becomes null, and a
// failure keeps its text.
Result<Json> done(Result<Unit> outcome)
{
    if (!outcome)
        return fail(outcome.error());
    return Json();
}

}

void add_window_module(ModuleRouter& router, MainWindow& window, AppConfig const& config)
{
    // Makes a handler from a member function that takes no arguments and returns nothing. The
    // window is captured by reference, the member pointer by value, because `act` ends with this
    // helper's call.
    auto action = [&window](void (MainWindow::*act)()) {
        return [&window, act](Json const&) -> Result<Json> {
            (window.*act)();
            return Json();
        };
    };
    // The getter runs on each call of the command, so the page gets the state of that moment and
    // not the one at registration.
    auto query = [&window](auto get) {
        return [&window, get](Json const&) -> Result<Json> { return Json(get(window)); };
    };
    // For properties that do not change while the application runs; the answer is fixed at
    // registration.
    auto constant = [](bool value) {
        return [value](Json const&) -> Result<Json> { return Json(value); };
    };
    router.add("window", "minimize", action(&MainWindow::minimize));
    router.add("window", "toggle_maximize", action(&MainWindow::toggle_maximize));
    // A second name for the same action, so both commands behave alike.
    router.add("window", "internal_toggle_maximize", action(&MainWindow::toggle_maximize));
    router.add("window", "maximize", action(&MainWindow::maximize));
    router.add("window", "unmaximize", action(&MainWindow::unmaximize));
    router.add("window", "close", action(&MainWindow::close));
    router.add("window", "start_dragging", [&window](Json const&) -> Result<Json> {
        window.start_dragging();
        return Json();
    });
    router.add("window", "start_resize_dragging", [&window](Json const& args) -> Result<Json> {
        auto edge = window_edge(text_argument(args, "value"));
        // An unknown direction is reported to the page and no resize is started.
        if (!edge)
            return fail(edge.error());
        window.start_resizing(edge.value());
        return Json();
    });
    router.add("window", "is_maximized", query([](MainWindow const& w) { return w.is_maximized(); }));
    router.add("window", "is_minimized", query([](MainWindow const& w) { return w.is_minimized(); }));
    router.add("window", "is_fullscreen", query([](MainWindow const& w) { return w.is_fullscreen(); }));
    router.add("window", "is_focused", query([](MainWindow const& w) { return w.is_focused(); }));
    router.add("window", "is_visible", query([](MainWindow const& w) { return w.is_visible(); }));
    router.add("window", "scale_factor", query([](MainWindow const& w) { return w.scale_factor(); }));
    // Both names get the same reading, inner_size(). A caller that subtracts one from the other
    // finds no frame, in line with is_decorated answering false.
    for (char const* size : { "inner_size", "outer_size" })
        router.add("window", size, query([](MainWindow const& w) { return w.inner_size(); }));
    // As with the sizes, one reading serves both names, here outer_position().
    for (char const* position : { "inner_position", "outer_position" })
        router.add("window", position, query([](MainWindow const& w) { return w.outer_position(); }));
    router.add("window", "is_decorated", constant(false));
    for (char const* ability : { "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_enabled" })
        router.add("window", ability, constant(true));
    // The title is copied from the configuration at registration, so a later change to the
    // window's own title would not show here.
    router.add("window", "title", [title = config.main_window().title](Json const&) -> Result<Json> { return Json(title); });
}

void add_event_module(ModuleRouter& router, WebPage& page)
{
    router.add("event", "listen", [&page](Json const& args) -> Result<Json> {
        page.listen(text_argument(args, "event"));
        return Json();
    });
    router.add("event", "unlisten", [&page](Json const& args) -> Result<Json> {
        page.unlisten(text_argument(args, "event"));
        return Json();
    });
    auto emit = [&page](Json const& args) -> Result<Json> {
        // An event without a payload is sent with null, so listeners receive a value in either
        // case.
        auto payload = args.contains("payload") ? args["payload"] : Json();
        page.emit(text_argument(args, "event"), std::move(payload));
        return Json();
    };
    router.add("event", "emit", emit);
    // Shares the handler of emit, which reads just the event and its payload: the event goes to
    // the one page whichever name was used.
    router.add("event", "emit_to", emit);
}

void add_channel_module(ModuleRouter& router, WebPage& page)
{
    router.add_deferred("channel", "take", [&page](Json const& args, std::shared_ptr<ipc::Reply> reply) {
        // Zero doubles as the mark for an unusable id. A missing id, a text or -7 becomes 0 and is
        // rejected along with a real 0, while 7 is passed on to the page.
        auto const id = args.contains("id") && args["id"].is_number_unsigned() ? args["id"].get<std::uint64_t>() : 0;
        if (id == 0)
            reply->reject("invalid args for command `plugin:channel|take`: a channel id is needed");
        else
            page.take(id, std::move(reply));
    });
}

void add_app_module(ModuleRouter& router, AppConfig const& config)
{
    // Each handler owns a copy of its text, so these commands do not depend on `config` after
    // registration.
    auto text = [](std::string value) {
        return [value = std::move(value)](Json const&) -> Result<Json> { return Json(value); };
    };
    router.add("app", "name", text(config.package.name));
    router.add("app", "version", text(config.package.version.to_string()));
    router.add("app", "identifier", text(config.identifier));
    // These functions report the WebKitGTK library loaded at run time, not the headers used for
    // the build. Parts 2, 44 and 1 would give "2.44.1".
    router.add("app", "shell_version", text(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version())));
}

void add_opener_module(ModuleRouter& router)
{
    // The handler keeps a reference to the router that stores it and asks for the opener scope on
    // each call, so the router must stay at the same address.
    router.add("opener", "open_url", [&router](Json const& args) -> Result<Json> {
        return done(open_url(text_argument(args, "url"), router.permissions().opener_scope()));
    });
    router.add("opener", "reveal_item_in_dir", [](Json const& args) -> Result<Json> {
        return done(reveal_item_in_dir(text_argument(args, "path")));
    });
}

// The callback decides what a restart means; this command runs it and then answers null, without
// waiting for the application to end.
void add_process_module(ModuleRouter& router, std::function<void()> request_restart)
{
    router.add("process", "restart", [request_restart = std::move(request_restart)](Json const&) -> Result<Json> {
        request_restart();
        return Json();
    });
}

void add_dialog_open(ModuleRouter& router, MainWindow& window)
{
    router.add_deferred("dialog", "open", [&window](Json const& args, std::shared_ptr<ipc::Reply> reply) {
        auto options = open_dialog_options(args);
        // Bad options are rejected before a dialog appears, so the page is not left waiting on
        // one.
        if (!options) {
            reply->reject("invalid args for command `plugin:dialog|open`: " + options.error());
            return;
        }
        // The callback holds its own share of the reply, which keeps it alive after this handler
        // returns and until the user chooses or cancels.
        choose_files(window.window(), options.value(), [reply](Json chosen) { reply->resolve(std::move(chosen)); });
    });
}

void add_clipboard_module(ModuleRouter& router)
{
    router.add_deferred("clipboard-manager", "read_text", [](Json const&, std::shared_ptr<ipc::Reply> reply) {
        // GTK's callback is a plain function with one data pointer, so the shared pointer is put
        // on the heap to travel through it. The callback takes it back into a unique_ptr and
        // thereby frees it. GTK passes null when the clipboard holds no text, and the page then
        // gets an empty string.
        auto* held = new std::shared_ptr<ipc::Reply>(std::move(reply));
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), [](GtkClipboard*, gchar const* text, gpointer data) {
            std::unique_ptr<std::shared_ptr<ipc::Reply>> reply(static_cast<std::shared_ptr<ipc::Reply>*>(data));
            (*reply)->resolve(Json(text ? text : ""));
        }, held);
    });
    // The web view gives a page's paste nothing of a clipboard that holds only a picture.
    router.add_deferred("clipboard-manager", "read_image", [](Json const&, std::shared_ptr<ipc::Reply> reply) {
        // Travels through GTK in the same way as the reply of read_text.
        auto* held = new std::shared_ptr<ipc::Reply>(std::move(reply));
        gtk_clipboard_request_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), [](GtkClipboard*, GdkPixbuf* image, gpointer data) {
            std::unique_ptr<std::shared_ptr<ipc::Reply>> reply(static_cast<std::shared_ptr<ipc::Reply>*>(data));
            // A clipboard without a picture is not an error: the null image becomes a null answer.
            // The reply is rejected only when a picture is there but cannot be encoded.
            auto png = image_as_png(image);
            if (png)
                (*reply)->resolve(std::move(png.value()));
            else
                (*reply)->reject(png.error());
        }, held);
    });
}

}
