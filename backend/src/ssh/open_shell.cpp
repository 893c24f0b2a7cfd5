#include "ssh/open_shell.h"

#include "ssh/local_shell_input.h"
#include "ssh/remote_shell.h"
#include "ssh/shell_setup.h"

namespace vantrel::ssh {

asio::awaitable<Result<Unit>> open_shell(SshState& state, ShellArgs args, std::shared_ptr<ShellOutput> output)
{
    auto const terminal = resolve_terminal(args);
    auto session = state.find(args.session_id);
    if (!session)
        co_return fail("Not connected");

    Result<std::unique_ptr<ShellInput>> started = fail("");
    if (session->handle) {
        RemoteShellStart start { session->handle, terminal, shell_command_line(args.environment_variables), std::move(output),
            session->cwd, session->home };
        started = co_await start_remote_shell(std::move(start));
    } else {
        started = start_local_shell(LocalShellStart { args.local_shell_path, terminal, std::move(args.environment_variables),
            std::move(output), session->cwd });
    }
    if (!started)
        co_return fail(started.error());
    // When the entry went away meanwhile, the input is dropped and the new shell ends at once.
    state.replace_shell(args.session_id, started.take());
    co_return Unit {};
}

}
