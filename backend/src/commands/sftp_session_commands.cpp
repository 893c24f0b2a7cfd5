/*
 * Opens and ends the SFTP sessions held in `SftpState`. A session comes about in three ways: over
 * a connection of its own, on the connection of an open terminal, or as an entry without a client,
 * which stands for this machine. Entries are inserted only after their client has started, so a
 * failed attempt leaves the state as it was. Ending a session hands the id and the kind of ending
 * to the state.
 */
#include "commands/sftp_session_commands.h"

#include "ipc/reply.h"
#include "sftp/sftp_over_ssh.h"
#include "ssh/connect_and_authenticate.h"

namespace vantrel::commands {

using sftp::SessionEnding;
using sftp::SftpSessionEntry;
using sftp::start_sftp_over_ssh;

namespace {

constexpr char const* ssh_not_connected_text = "SSH not connected";
// SFTP connections keep alive at a fixed pace, whatever the terminal preference says.
constexpr std::uint64_t sftp_keepalive_seconds = 10;

// A connection of the session's own with an SFTP client on it.
asio::awaitable<Result<SftpSessionEntry>> connect_remote(SftpConnectArgs args)
{
    ssh::ConnectRequest request {
        .host = std::move(args.host),
        .port = args.port.value_or(22),
        .username = std::move(args.username),
        .auth = ssh::parse_auth_kind(args.auth_type),
        .password = std::move(args.password),
        .private_key_path = std::move(args.private_key_path),
        .passphrase = std::move(args.passphrase),
        .keepalive_seconds = sftp_keepalive_seconds,
    };
    // CO_TRY leaves with the error at the first failure, so the SFTP client is only started on a
    // connection that has logged in.
    CO_TRY(auto connection, co_await ssh::connect_and_authenticate(std::move(request)));
    CO_TRY(auto client, co_await start_sftp_over_ssh(*connection));
    // Taken before `connection` is moved into the entry, as a moved-from shared_ptr would give an
    // empty weak_ptr. Being weak, it does not prolong the connection's life.
    std::weak_ptr<ssh::Connection> carrier = connection;
    co_return SftpSessionEntry { std::move(client), std::move(connection), std::move(carrier) };
}

}

asio::awaitable<Json> sftp_connect(sftp::SftpState& state, SftpConnectArgs args)
{
    // Copied first, because `args` is moved into `connect_remote` while the id is still needed for
    // the insert.
    auto session_id = args.session_id;
    if (ssh::parse_auth_kind(args.auth_type) == ssh::AuthKind::Local) {
        // Default-made and thus without a client, which the file commands take as the sign to work
        // on this machine. Host and credentials are ignored.
        SftpSessionEntry local;
        co_await state.insert(std::move(session_id), std::move(local));
        co_return ipc::ok_reply();
    }
    auto entry = co_await connect_remote(std::move(args));
    if (!entry)
        co_return ipc::err(entry.error());
    co_await state.insert(std::move(session_id), entry.take());
    co_return ipc::ok_reply();
}

asio::awaitable<Json> sftp_attach(sftp::SftpState& state, ssh::SshState& ssh_state, std::string session_id)
{
    // An entry stands, unless its client has ended (its server process died, say): the
    // subsystem is then started anew on the terminal's connection.
    if (auto existing = co_await state.find(session_id); existing && (!existing->client || existing->client->is_open()))
        co_return ipc::ok_reply();
    auto session = ssh_state.find(session_id);
    if (!session)
        co_return ipc::err(ssh_not_connected_text);
    // A terminal without an SSH handle runs on this machine, so its SFTP side becomes a local
    // entry as well.
    if (!session->handle) {
        SftpSessionEntry local;
        co_await state.insert(std::move(session_id), std::move(local));
        co_return ipc::ok_reply();
    }
    auto client = co_await start_sftp_over_ssh(*session->handle);
    if (!client)
        co_return ipc::err(client.error());
    // The second field stays null because the connection belongs to the terminal, whereas
    // `connect_remote` puts its own there. The third names the terminal's connection as the
    // carrier.
    SftpSessionEntry attached { client.take(), nullptr, session->handle };
    co_await state.insert(std::move(session_id), std::move(attached));
    co_return ipc::ok_reply();
}

asio::awaitable<Json> sftp_detach(sftp::SftpState& state, std::string session_id)
{
    // Nothing from the ending goes into the reply, so the page gets the same answer whatever the
    // state found under that id.
    co_await state.end_session(session_id, SessionEnding::Detach);
    co_return ipc::ok_reply();
}

asio::awaitable<Json> sftp_disconnect(sftp::SftpState& state, std::string session_id)
{
    co_await state.end_session(session_id, SessionEnding::Disconnect);
    // Answers a bare true, unlike the {"ok": true} of the other session commands.
    co_return Json(true);
}

}
