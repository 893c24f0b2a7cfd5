/*
 * Turns a connect request into an authenticated connection. connect_unlogged establishes the
 * connection first, then makes its one authentication attempt with a password or a key;
 * connect_and_authenticate wraps it and logs the outcome. Failures travel back as texts in the
 * Result, and a connection that was established but not accepted is released on the way out.
 */
#include "ssh/connect_and_authenticate.h"

#include "base/app_log.h"
#include "ssh/key_path.h"
#include "ssh/utf8_text.h"
#include "store/data_dir.h"

#include <algorithm>
#include <limits>

namespace vantrel::ssh {

namespace {

// An empty path counts as absent. Only a given path passes through validate_private_key_path; the
// default is built from the home folder.
Result<std::string> key_file(std::optional<std::string> const& given)
{
    if (given && !given->empty()) {
        TRY_OK(validate_private_key_path(*given));
        return *given;
    }
    auto home = store::home_dir();
    if (!home)
        return fail("Cannot resolve home directory for default key");
    return decode_utf8_lossy((*home / ".ssh" / "id_rsa").string());
}

asio::awaitable<Result<std::shared_ptr<Connection>>> connect_unlogged(ConnectRequest request)
{
    // The cap keeps the conversion to signed seconds positive: 2^64 - 1 would otherwise become -1,
    // while now it becomes 4294967295. Zero passes unchanged and turns keep-alives off.
    auto const keepalive = std::min<std::uint64_t>(request.keepalive_seconds, std::numeric_limits<std::uint32_t>::max());
    ConnectionSettings settings { request.host, request.port, std::chrono::seconds(keepalive) };
    CO_TRY(auto connection, co_await Connection::establish(std::move(settings)));

    Result<AuthOutcome> outcome = AuthOutcome::Refused;
    if (request.auth == AuthKind::Password) {
        // A missing password is sent as an empty one, so the server decides.
        outcome = co_await connection->authenticate_password(request.username, request.password.value_or(""));
    } else {
        // The key is read only now, after the key exchange succeeded.
        CO_TRY(auto path, key_file(request.private_key_path));
        CO_TRY(auto key, co_await connection->read_private_key(std::move(path), request.passphrase));
        outcome = co_await connection->authenticate_publickey(request.username, std::move(key));
    }
    // An error keeps its own text and returns here; a refusal becomes the fixed text below.
    CO_TRY(auto const accepted, std::move(outcome));
    if (accepted != AuthOutcome::Accepted)
        co_return fail("Authentication failed");
    co_return connection;
}

}

// Logged with the address and the outcome only: the request's password and passphrase stay out.
asio::awaitable<Result<std::shared_ptr<Connection>>> connect_and_authenticate(ConnectRequest request)
{
    // Built before the request is moved away in the next step.
    auto const where = request.username + "@" + request.host + ":" + std::to_string(request.port);
    auto connection = co_await connect_unlogged(std::move(request));
    if (connection)
        log_info("ssh: connected to " + where);
    else
        log_warn("ssh: connection to " + where + " failed: " + connection.error());
    co_return connection;
}

}
