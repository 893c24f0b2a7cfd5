/*
 * Runs the module commands of the page and answers each through its reply. A call is first checked
 * against the permissions, then its key is split into module and command and its payload parsed,
 * and the module name picks the branch. Window, event, app, opener and process commands finish
 * within the call and share one reply at the end, while http work moves to the runtime and answers
 * from there. Undecodable arguments and unknown commands become rejections.
 */
#include "gui/module_commands.h"

#include "base/runtime.h"
#include "gui/main_window.h"
#include "gui/opener.h"
#include "gui/web_page.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <webkit2/webkit2.h>

namespace vantrel::gui {

namespace {

std::string text_field(Json const& args, char const* name)
{
    auto it = args.find(name);
    // A field of the wrong type is reported like an absent one: a url given as the number 5 yields
    // "missing field `url`". The exception ends in the catch of handle, which turns it into a
    // rejection.
    if (it == args.end() || !it->is_string())
        throw ipc::DecodeError(std::string("missing field `") + name + "`");
    return it->get<std::string>();
}

Failure not_available(std::string_view module, std::string_view command)
{
    return fail("plugin:" + std::string(module) + "|" + std::string(command) + " is not available in this shell");
}

}

ModuleCommands::ModuleCommands(AppConfig const& config, PermissionAuthority const& permissions, MainWindow& window, WebPage& page,
    std::function<void()> request_restart, HttpHandler http)
    : m_config(config)
    , m_permissions(permissions)
    , m_window(window)
    , m_page(page)
    , m_request_restart(std::move(request_restart))
    , m_http(std::move(http))
{
}

void ModuleCommands::handle(std::string const& key, std::string const& payload, std::unique_ptr<ipc::Reply> reply)
{
    // The check comes before the payload is parsed, so a refused call has no effect. Window name
    // and origin are the same for every call.
    auto decision = m_permissions.check(key, "main", CallOrigin::LocalAssets);
    if (!decision.allowed) {
        reply->reject(not_allowed_by_acl(key));
        return;
    }
    auto const bar = key.find('|');
    // The key has the form plugin:module|command. In plugin:window|close the bar is at 13, so 6
    // characters from 7 on give window, and the text from 14 on gives close.
    std::string const module = key.substr(7, bar - 7);
    std::string const command = key.substr(bar + 1);
    // Starts as success with null, which is the answer of a branch that sets nothing, such as
    // restart.
    Result<Json> outcome = Json();
    try {
        Json args = ipc::parse_payload(payload);
        // Null, a list or a plain value counts as no arguments, so a required field is then
        // reported as missing.
        if (!args.is_object())
            args = Json::object();
        if (module == "window")
            outcome = run_window(command, args);
        else if (module == "event")
            outcome = run_event(command, args);
        else if (module == "app")
            outcome = run_app(command);
        else if (module == "opener" && command == "open_url") {
            // The opener's success carries no value, so the page gets null; its error text becomes
            // the rejection.
            auto opened = open_url(text_field(args, "url"), m_permissions.opener_scope());
            outcome = opened ? Result<Json>(Json()) : Result<Json>(fail(opened.error()));
        } else if (module == "opener" && command == "reveal_item_in_dir") {
            auto revealed = reveal_item_in_dir(text_field(args, "path"));
            outcome = revealed ? Result<Json>(Json()) : Result<Json>(fail(revealed.error()));
        } else if (module == "process" && command == "restart") {
            // The callback runs before the reply is resolved, so it has to return for the page to
            // get its answer.
            m_request_restart();
        } else if (module == "http" && m_http) {
            // Network work runs on the runtime; the reply hops back to the main loop by itself.
            auto shared = std::shared_ptr<ipc::Reply>(std::move(reply));
            // The coroutine holds its own copies and not this object, since it may still run after
            // handle has returned.
            asio::co_spawn(runtime(), [http = m_http, command, args = std::move(args), shared]() -> asio::awaitable<void> {
                auto result = co_await http(command, args);
                if (result)
                    shared->resolve(result.take());
                else
                    shared->reject(result.error());
            }, asio::detached);
            // The reply has been moved into the coroutine, so running on to the shared ending
            // would use an empty pointer.
            return;
        } else {
            // Also reached by http commands when no http handler was given.
            outcome = not_available(module, command);
        }
    } catch (ipc::DecodeError const& error) {
        outcome = fail("invalid args for command `" + key + "`: " + error.what());
    }
    if (outcome)
        reply->resolve(outcome.take());
    else
        reply->reject(outcome.error());
}

// Queries return their value directly, while actions run on to the null at the end. The result of
// start_dragging is dropped, so the page gets null whether or not a drag began. Several properties
// have fixed answers, and the inner and outer variants of size and position share one source each.
Result<Json> ModuleCommands::run_window(std::string_view command, Json const&)
{
    if (command == "minimize")
        m_window.minimize();
    else if (command == "toggle_maximize" || command == "internal_toggle_maximize")
        m_window.toggle_maximize();
    else if (command == "maximize")
        m_window.set_maximized(true);
    else if (command == "unmaximize")
        m_window.set_maximized(false);
    else if (command == "close")
        m_window.close();
    else if (command == "start_dragging")
        m_window.start_dragging();
    else if (command == "is_maximized")
        return Json(m_window.is_maximized());
    else if (command == "is_minimized")
        return Json(m_window.is_minimized());
    else if (command == "is_fullscreen")
        return Json(m_window.is_fullscreen());
    else if (command == "is_focused")
        return Json(m_window.is_focused());
    else if (command == "is_visible")
        return Json(m_window.is_visible());
    else if (command == "is_decorated")
        return Json(false);
    else if (command == "is_resizable" || command == "is_maximizable" || command == "is_minimizable" || command == "is_closable" || command == "is_enabled")
        return Json(true);
    else if (command == "inner_size" || command == "outer_size")
        return m_window.inner_size();
    else if (command == "inner_position" || command == "outer_position")
        return m_window.outer_position();
    else if (command == "scale_factor")
        return Json(m_window.scale_factor());
    else if (command == "title")
        return Json(m_config.main_window().title);
    else
        return not_available("window", command);
    return Json();
}

Result<Json> ModuleCommands::run_event(std::string_view command, Json const& args)
{
    if (command == "listen") {
        m_page.listen(text_field(args, "event"));
        return Json();
    }
    if (command == "unlisten") {
        m_page.unlisten(text_field(args, "event"));
        return Json();
    }
    if (command == "emit" || command == "emit_to") {
        // An event sent without a payload carries null. Both emit commands do the same here, and
        // no target is read from the arguments. A missing event name throws before the page is
        // touched.
        auto payload = args.contains("payload") ? args["payload"] : Json();
        m_page.emit(text_field(args, "event"), std::move(payload));
        return Json();
    }
    return not_available("event", command);
}

Result<Json> ModuleCommands::run_app(std::string_view command)
{
    if (command == "name")
        return Json(m_config.package.name);
    if (command == "version")
        return Json(m_config.package.version.to_string());
    if (command == "identifier")
        return Json(m_config.identifier);
    // Asks the WebKit library loaded at run time and joins its three version numbers with dots;
    // the other answers come from the configuration.
    if (command == "shell_version")
        return Json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version()));
    return not_available("app", command);
}

}
