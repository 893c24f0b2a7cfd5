/*
 * Connects the `sftp_*` command names to the functions that do the work. Each registration pairs a
 * declared parameter with a small adapter that reads it from the call, fetches the managed state
 * and awaits the body. Most commands take one `args` record through `with_args`; ending a session
 * takes a bare `sessionId`, transfers also need the page to report to, and attaching needs the SSH
 * state as well.
 */
#include "commands/sftp_commands.h"

#include "commands/sftp_file_content_commands.h"
#include "commands/sftp_file_system_commands.h"
#include "commands/sftp_session_commands.h"
#include "commands/sftp_transfer_commands.h"
#include "commands/state_commands.h"

namespace vantrel::commands {

namespace {

using sftp::SftpState;

// Takes the state by reference and the arguments by value, so the body's coroutine owns its
// arguments across suspensions.
template<typename Args>
using StateBody = asio::awaitable<Json> (*)(SftpState&, Args);

// Adds the page link as a shared_ptr, which keeps the link object alive for as long as the
// transfer holds it.
template<typename Args>
using TransferBody = asio::awaitable<Json> (*)(SftpState&, std::shared_ptr<ipc::PageLink>, Args);

// A transfer, which also reports to the page.
template<typename Args>
asio::awaitable<Result<Json>> run_transfer(TransferBody<Args> body, ipc::CommandCall call)
{
    auto args = call.args.get<Args>("args");
    co_return co_await body(call.state<SftpState>(), call.page, std::move(args));
}

// A body that takes the state and the `sessionId` key.
asio::awaitable<Result<Json>> run_with_session_id(StateBody<std::string> body, ipc::CommandCall call)
{
    auto session_id = call.args.get<std::string>("sessionId");
    co_return co_await body(call.state<SftpState>(), std::move(session_id));
}

asio::awaitable<Result<Json>> attach(ipc::CommandCall call)
{
    auto session_id = call.args.get<std::string>("sessionId");
    // Has its own adapter because it is the one body here that needs two managed states: the
    // terminal's connection comes from `ssh::SshState`.
    co_return co_await sftp_attach(call.state<SftpState>(), call.state<ssh::SshState>(), std::move(session_id));
}

template<typename Args>
ipc::DeclaredAsync transfer(TransferBody<Args> body)
{
    // The lambda only starts `run_transfer` and is no coroutine itself. `body` and `call` are
    // therefore copied or moved into that coroutine's frame, and nothing refers back to the lambda
    // after it returns.
    return { { ipc::param<Args>("args") }, [body](ipc::CommandCall call) { return run_transfer(body, std::move(call)); } };
}

ipc::DeclaredAsync with_session_id(StateBody<std::string> body)
{
    // The declared name must match the key that `run_with_session_id` reads, `sessionId`.
    return { { ipc::param<std::string>("sessionId") }, [body](ipc::CommandCall call) { return run_with_session_id(body, std::move(call)); } };
}

}

void register_sftp_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_async("sftp_connect", with_args(&sftp_connect));
    dispatcher.add_async("sftp_attach", { ipc::param<std::string>("sessionId") }, attach);
    // Detaching and disconnecting share one adapter; the difference lies in how each body ends the
    // session.
    dispatcher.add_async("sftp_detach", with_session_id(&sftp_detach));
    dispatcher.add_async("sftp_disconnect", with_session_id(&sftp_disconnect));
    dispatcher.add_async("sftp_list", with_args(&sftp_list));
    dispatcher.add_async("sftp_mkdir", with_args(&sftp_mkdir));
    dispatcher.add_async("sftp_create_file", with_args(&sftp_create_file));
    dispatcher.add_async("sftp_move", with_args(&sftp_move));
    dispatcher.add_async("sftp_delete", with_args(&sftp_delete));
    dispatcher.add_async("sftp_resolve_path", with_args(&sftp_resolve_path));
    dispatcher.add_async("sftp_read_file", with_args(&sftp_read_file));
    dispatcher.add_async("sftp_read_file_base64", with_args(&sftp_read_file_base64));
    dispatcher.add_async("sftp_write_file", with_args(&sftp_write_file));
    dispatcher.add_async("sftp_write_file_base64", with_args(&sftp_write_file_base64));
    dispatcher.add_async("sftp_upload", transfer(&sftp_upload));
    dispatcher.add_async("sftp_download", transfer(&sftp_download));
}

}
