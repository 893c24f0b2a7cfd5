/*
 * Routes a page command by its key. The permission check comes first, then the payload is decoded,
 * then the key is looked up among the immediate handlers, the deferred handlers and the runtime
 * modules, in that order. The first two kinds run on the calling thread, while a module's
 * coroutine is spawned on the runtime and the router settles the reply with its outcome.
 */
#include "gui/module_router.h"

#include "base/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace vantrel::gui {

namespace {

Failure not_available(std::string const& key)
{
    return fail(key + " is not available in this shell");
}

void answer(ipc::Reply& reply, Result<Json> outcome)
{
    if (outcome)
        reply.resolve(outcome.take());
    else
        reply.reject(outcome.error());
}

}

// Throws instead of returning a failure, so a handler can use the text directly; handle() turns
// the throw into a rejection for immediate and deferred handlers alike.
std::string text_argument(Json const& args, char const* name)
{
    auto it = args.find(name);
    if (it == args.end() || !it->is_string())
        throw ipc::DecodeError(std::string("missing field `") + name + "`");
    return it->get<std::string>();
}

ModuleRouter::ModuleRouter(PermissionAuthority const& permissions, std::shared_ptr<ipc::PageLink> page)
    : m_permissions(permissions)
    , m_page(std::move(page))
{
}

void ModuleRouter::add(std::string_view module, std::string_view command, Command handler)
{
    // Adding the same key again replaces the earlier handler.
    m_commands.insert_or_assign("plugin:" + std::string(module) + "|" + std::string(command), std::move(handler));
}

void ModuleRouter::add_deferred(std::string_view module, std::string_view command, DeferredCommand handler)
{
    m_deferred_commands.insert_or_assign("plugin:" + std::string(module) + "|" + std::string(command), std::move(handler));
}

void ModuleRouter::add(RuntimeModule module)
{
    // The key is a copy: moving the name into it would leave the stored module without a
    // dependable name of its own.
    auto name = module.name;
    m_runtime_modules.insert_or_assign(std::move(name), std::move(module));
}

void ModuleRouter::page_replaced() const
{
    for (auto const& [name, module] : m_runtime_modules)
        if (module.page_replaced)
            module.page_replaced();
}

void ModuleRouter::handle(std::string const& key, std::string const& payload, std::unique_ptr<ipc::Reply> reply, ipc::LongTexts texts)
{
    if (!m_permissions.check(key, "main", CallOrigin::LocalAssets).allowed) {
        reply->reject(not_allowed_by_acl(key));
        return;
    }
    Json args;
    try {
        args = ipc::parse_payload(payload, std::move(texts));
    } catch (ipc::DecodeError const& error) {
        reply->reject("invalid args for command `" + key + "`: " + error.what());
        return;
    }
    // A payload such as null or [1] counts as no arguments, so handlers can look fields up without
    // testing for an object first.
    if (!args.is_object())
        args = Json::object();

    if (auto it = m_commands.find(key); it != m_commands.end()) {
        try {
            answer(*reply, it->second(args));
        } catch (ipc::DecodeError const& error) {
            reply->reject("invalid args for command `" + key + "`: " + error.what());
        }
        return;
    }
    if (auto it = m_deferred_commands.find(key); it != m_deferred_commands.end()) {
        // Shared, because the handler may keep the reply beyond this call while a decoding failure
        // must still be rejected here.
        std::shared_ptr<ipc::Reply> shared(std::move(reply));
        try {
            it->second(args, shared);
        } catch (ipc::DecodeError const& error) {
            shared->reject("invalid args for command `" + key + "`: " + error.what());
        }
        return;
    }
    // An allowed key always has the form "plugin:<module>|<command>".
    auto const bar = key.find('|');
    // The prefix "plugin:" is 7 characters long. For "plugin:http|fetch" the bar is at 11, which
    // gives the module "http" and the command "fetch".
    auto const module = key.substr(7, bar - 7);
    auto it = m_runtime_modules.find(module);
    if (it == m_runtime_modules.end()) {
        answer(*reply, not_available(key));
        return;
    }
    std::shared_ptr<ipc::Reply> shared(std::move(reply));
    // Captured by value throughout: this call returns before the coroutine ends, and the table
    // entry may be replaced meanwhile.
    asio::co_spawn(runtime(), [run = it->second.run, command = key.substr(bar + 1), args = std::move(args), shared, page = m_page]() -> asio::awaitable<void> {
        answer(*shared, co_await run(command, args, page));
    }, asio::detached);
}

}
