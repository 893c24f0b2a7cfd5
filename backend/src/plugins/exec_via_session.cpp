/*
 * Chooses where a command runs by looking up the id among the terminal sessions and, only when it
 * is absent there, among the SFTP sessions. A terminal session without a handle runs it on this
 * machine.
 */
#include "plugins/exec_via_session.h"

#include "ssh/exec_dispatch.h"
#include "ssh/exec_remote.h"
#include "ssh/local_exec.h"

namespace vantrel::plugins {

asio::awaitable<ssh::ExecResult> exec_via_session(ssh::SshState& ssh_state, sftp::SftpState& sftp_state,
    std::string const& session_id, std::string command, std::optional<std::uint64_t> timeout_ms)
{
    auto const timeout = ssh::exec_timeout(timeout_ms, exec_via_session_default_timeout);
    if (auto session = ssh_state.find(session_id)) {
        if (session->handle)
            co_return co_await ssh::exec_remote(std::move(session->handle), std::move(command), timeout);
        co_return co_await ssh::exec_local(std::move(command), timeout);
    }
    auto entry = co_await sftp_state.find(session_id);
    // Tested before the connection, so an entry with neither client nor connection runs locally,
    // while one with a client alone reaches the failure below.
    if (entry && !entry->client)
        co_return co_await ssh::exec_local(std::move(command), timeout);
    if (entry && entry->connection)
        co_return co_await ssh::exec_remote(std::move(entry->connection), std::move(command), timeout);
    // An SFTP session attached to a terminal session that has gone has no connection of its own.
    co_return fail("SFTP session not found");
}

}
