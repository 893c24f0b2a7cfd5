/*
 * Exposes the plugin store to the page and runs a plugin's command through an SFTP session.
 * Handlers unpack the call's arguments, call into `plugins::` and shape the outcome as JSON.
 * Installing, toggling and uninstalling report a failure inside the reply as `success: false`,
 * while a failed listing rejects the call. The two installs move their work to the blocking pool;
 * the other store commands finish within the handler.
 */
#include "commands/plugins_commands.h"

#include "base/blocking_work.h"
#include "base/utf8.h"
#include "commands/exec_reply.h"
#include "commands/plugins_records.h"
#include "plugins/exec_via_session.h"
#include "plugins/plugin_catalog.h"
#include "plugins/plugin_install.h"
#include "ssh/exec_dispatch.h"

namespace vantrel::commands {

namespace {

// `PluginInstallResult`: a failure, the up-to-date answer, or a completed install.
Json install_reply(Result<plugins::InstallReport> outcome)
{
    if (!outcome)
        return Json { { "success", false }, { "error", outcome.error() } };
    auto report = outcome.take();
    // Moves only the manifest out of `report`; the flags and the old version read below are still
    // intact.
    Json reply { { "success", true }, { "manifest", std::move(report.manifest) } };
    // Nothing was installed in this case, so the reply leaves out `updated`, `downgraded` and
    // `oldVersion`.
    if (report.already_up_to_date) {
        reply["alreadyUpToDate"] = true;
        return reply;
    }
    reply["updated"] = report.updated;
    reply["downgraded"] = report.downgraded;
    // The key is absent, not null, when the report names no earlier version.
    if (report.old_version)
        reply["oldVersion"] = *report.old_version;
    return reply;
}

// `ToggleResult`.
Json toggle_reply(Result<Unit> const& outcome)
{
    if (!outcome)
        return Json { { "success", false }, { "error", outcome.error() } };
    return Json { { "success", true } };
}

Result<Json> list(ipc::CommandCall&)
{
    // TRY returns the error from this handler, so a store that cannot be listed rejects the call
    // instead of looking like an empty list.
    TRY(auto plugins, plugins::list_plugins());
    Json reply = Json::array();
    // A folder name may hold bytes that are not UTF-8, which JSON text cannot carry, so they are
    // replaced; `dir` may then differ from the name on disk.
    for (auto& plugin : plugins)
        reply.push_back(Json { { "dir", to_utf8_lossy(plugin.dir.string()) }, { "enabled", plugin.enabled },
            { "installedAt", plugin.installed_at }, { "manifest", std::move(plugin.manifest) } });
    return reply;
}

// Reading, decoding and unpacking a large package takes seconds: on the blocking pool, never
// on the window's thread.
Result<plugins::InstallReport> install_file(std::string const* path)
{
    return plugins::install_from_path(*path);
}

Result<plugins::InstallReport> install_buffer(InstallBufferArgs const* args)
{
    return plugins::install_from_buffer(args->file_name, args->data_b64);
}

asio::awaitable<Result<Json>> install(ipc::CommandCall call)
{
    auto path = call.args.get<std::string>("filePath");
    // Passes a pointer to a local: `path` lives in the coroutine's frame, which stays suspended
    // until the pool has finished, so the package path is not copied.
    co_return install_reply(co_await on_blocking_pool(&install_file, &path));
}

asio::awaitable<Result<Json>> install_from_buffer(ipc::CommandCall call)
{
    auto args = call.args.get<InstallBufferArgs>("args");
    // Same arrangement as in `install`, and it matters more here because `data_b64` holds the
    // whole package.
    co_return install_reply(co_await on_blocking_pool(&install_buffer, &args));
}

Result<Json> toggle(ipc::CommandCall& call)
{
    auto id = call.args.get<std::string>("pluginId");
    auto enabled = call.args.get<bool>("enabled");
    return toggle_reply(plugins::toggle_plugin(id, enabled));
}

Result<Json> uninstall(ipc::CommandCall& call)
{
    auto id = call.args.get<std::string>("pluginId");
    // Uninstalling has nothing to report beyond success or an error, so it shares the toggle's
    // reply.
    return toggle_reply(plugins::uninstall_plugin(id));
}

Result<Json> read_code(ipc::CommandCall& call)
{
    auto code = plugins::read_plugin_code(call.args.get<std::string>("pluginId"));
    // When no code comes back the answer is null and the call is not rejected, so the page has to
    // test for null.
    return code ? Json(std::move(*code)) : Json(nullptr);
}

asio::awaitable<Result<Json>> exec_via_sftp(ipc::CommandCall call)
{
    auto args = call.args.get<ExecViaSftpArgs>("args");
    // `command` is moved because it is not needed afterwards. A missing timeout is handed on as
    // empty; no default is chosen here.
    auto result = co_await plugins::exec_via_session(call.state<ssh::SshState>(), call.state<sftp::SftpState>(),
        args.sftp_session_id, std::move(args.command), args.timeout_ms);
    co_return exec_reply(result);
}

}

void register_plugins_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_sync("plugins_list", {}, list);
    dispatcher.add_async("plugins_install", { ipc::param<std::string>("filePath") }, install);
    dispatcher.add_async("plugins_install_from_buffer", { ipc::param<InstallBufferArgs>("args") }, install_from_buffer);
    dispatcher.add_sync("plugins_toggle", { ipc::param<std::string>("pluginId"), ipc::param<bool>("enabled") }, toggle);
    dispatcher.add_sync("plugins_uninstall", { ipc::param<std::string>("pluginId") }, uninstall);
    dispatcher.add_sync("plugins_read_code", { ipc::param<std::string>("pluginId") }, read_code);
    dispatcher.add_async("plugins_exec_via_sftp", { ipc::param<ExecViaSftpArgs>("args") }, exec_via_sftp);
}

}
