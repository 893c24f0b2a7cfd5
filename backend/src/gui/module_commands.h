/*
 * Declares the receiver of the page's "plugin:" commands: it takes the key, the raw payload and
 * ownership of the reply, with synchronous handlers for the window, event and application modules
 * and an injected coroutine for HTTP. Configuration, permissions, window and page are held by
 * reference, so all four must outlive it.
 */
#pragma once

// The shell's own commands, "plugin:<module>|<command>", each checked against the permission
// authority before it runs.

#include "app/configuration.h"
#include "app/permissions.h"
#include "ipc/dispatcher.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

namespace vantrel::gui {

class MainWindow;
class WebPage;

class ModuleCommands {
public:
    using HttpHandler = std::function<asio::awaitable<Result<Json>>(std::string command, Json args)>;

    ModuleCommands(AppConfig const& config, PermissionAuthority const& permissions, MainWindow& window, WebPage& page,
        std::function<void()> request_restart, HttpHandler http);

    // Tests the prefix alone: a bare "plugin:" passes too, so true does not promise that a module
    // or command follows.
    static bool is_module_command(std::string_view name) { return name.starts_with("plugin:"); }

    // Main thread.
    void handle(std::string const& key, std::string const& payload, std::unique_ptr<ipc::Reply> reply);

private:
    Result<Json> run_window(std::string_view command, Json const& args);
    Result<Json> run_event(std::string_view command, Json const& args);
    Result<Json> run_app(std::string_view command);

    AppConfig const& m_config;
    PermissionAuthority const& m_permissions;
    MainWindow& m_window;
    WebPage& m_page;
    std::function<void()> m_request_restart;
    HttpHandler m_http;
};

}
