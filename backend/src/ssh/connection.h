#pragma once

// One SSH-2 client connection. A libssh session is not thread-safe, and a blocking session
// stalls every channel behind one full window, so each connection owns its session in
// non-blocking mode on a thread of its own (its loop): every libssh call for it happens
// there. Tasks hand work to the loop through a queue woken by an eventfd and await the
// answer; writes wait in the loop for the peer's window and are retried after every poll.
// A shell, probes, one-shot commands and SFTP channels share one connection without one
// stalling the others.
//
// Shared by reference counting: the session map holds one reference, every task working on
// the host its own, and every open `SessionChannel` one. The loop ends (and the session is
// freed) when the last reference goes, when the server closes the connection, when the
// network fails, or when the keep-alive or inactivity limits drop it.
//
// Typical use (an SFTP client over a subsystem channel):
//
//     auto channel = co_await connection->open_session_channel();
//     if (!channel) ... channel.error() ...
//     auto reply = co_await channel.value()->request_subsystem("sftp");
//     if (!reply || reply.value() != ssh::RequestReply::Accepted) ...
//     co_await channel.value()->write(packet);     // ordered, back-pressured
//     auto bytes = co_await channel.value()->read(); // "" once the stream ended

#include "base/result.h"
#include "ssh/private_key.h"
#include "ssh/session_channel.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::ssh {

class ConnectionLoop;

struct ConnectionSettings {
    std::string host;
    std::uint16_t port { 22 };
    // Silence from the server after which a keep-alive is sent; at least 1 s.
    std::chrono::seconds keepalive_interval { 10 };
};

enum class AuthOutcome {
    Accepted,
    // Refused, a partial success, or the connection ended before the server answered.
    Refused,
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Resolves the host, connects (each address in turn, TCP no-delay), exchanges versions
    // and keys and checks the host key against the known hosts, all within 15 seconds
    // ("Connection timed out after 15 seconds"). Other failures give the system's or the
    // library's text, or the host-key refusal.
    static asio::awaitable<Result<std::shared_ptr<Connection>>> establish(ConnectionSettings settings);

    ~Connection();
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    // Reads a private key file (`load_private_key`) on the connection's own thread: decrypting
    // a key can take a while, and OpenSSL keeps per-thread state that ends with that thread.
    asio::awaitable<Result<PrivateKey>> read_private_key(std::string path, std::optional<std::string> passphrase);

    // One authentication request each; no "none" probe, no agent, no retry.
    asio::awaitable<Result<AuthOutcome>> authenticate_password(std::string user, std::string password);
    asio::awaitable<Result<AuthOutcome>> authenticate_publickey(std::string user, PrivateKey key);

    // A new session channel; any number of tasks may open channels at the same time.
    asio::awaitable<Result<std::unique_ptr<SessionChannel>>> open_session_channel();

    // Hands a disconnect (reason 11, by application) to the loop and returns without waiting
    // for the network; the connection then closes with every channel on it.
    void disconnect();

    // False once the connection has ended.
    bool is_open() const;

    // The loop that runs this connection; for `SessionChannel`.
    ConnectionLoop& loop() const { return *m_loop; }

private:
    explicit Connection(std::shared_ptr<ConnectionLoop> loop);
    std::shared_ptr<ConnectionLoop> m_loop;
};

}
