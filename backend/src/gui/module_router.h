#pragma once

// The GUI's own commands, "plugin:<module>|<command>": one table from command key to handler.
// Every call is checked against the permission authority before it is routed; a key that is
// allowed but has no handler answers that it is not available.

#include "config/permissions.h"
#include "base/result.h"
#include "gui/runtime_module.h"
#include "ipc/channel.h"
#include "ipc/dispatcher.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel::gui {

class ModuleRouter {
public:
    // Runs on the main thread and answers at once.
    using Command = std::function<Result<Json>(Json const& args)>;
    // Runs on the main thread and answers through `reply` later (when a dialog is answered).
    using DeferredCommand = std::function<void(Json const& args, std::shared_ptr<ipc::Reply> reply)>;

    // `page` carries the channels of the runtime modules' calls.
    ModuleRouter(PermissionAuthority const& permissions, std::shared_ptr<ipc::PageLink> page);

    void add(std::string_view module, std::string_view command, Command handler);
    void add_deferred(std::string_view module, std::string_view command, DeferredCommand handler);
    void add(RuntimeModule module);

    static bool is_module_command(std::string_view name) { return name.starts_with("plugin:"); }

    // Main thread.
    void handle(std::string const& key, std::string const& payload, std::unique_ptr<ipc::Reply> reply, ipc::LongTexts texts = {});

    // Main thread: tells the runtime modules that the page started a new document.
    void page_replaced() const;

    PermissionAuthority const& permissions() const { return m_permissions; }

private:
    PermissionAuthority const& m_permissions;
    std::shared_ptr<ipc::PageLink> m_page;
    std::unordered_map<std::string, Command> m_commands;
    std::unordered_map<std::string, DeferredCommand> m_deferred_commands;
    std::unordered_map<std::string, RuntimeModule> m_runtime_modules;
};

// The text field `name` of a command's argument object; a missing or mistyped one is a
// decoding failure of the call.
std::string text_argument(Json const& args, char const* name);

}
