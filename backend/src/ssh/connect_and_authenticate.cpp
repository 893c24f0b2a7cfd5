#include "ssh/connect_and_authenticate.h"

#include "ssh/key_path.h"
#include "ssh/utf8_text.h"
#include "store/data_dir.h"

#include <algorithm>
#include <limits>

namespace vantrel::ssh {

namespace {

Result<std::string> key_file(std::optional<std::string> const& given)
{
    if (given && !given->empty()) {
        if (auto valid = validate_private_key_path(*given); !valid)
            return fail(valid.error());
        return *given;
    }
    auto home = store::home_dir();
    if (!home)
        return fail("Cannot resolve home directory for default key");
    return decode_utf8_lossy((*home / ".ssh" / "id_rsa").string());
}

}

asio::awaitable<Result<std::shared_ptr<Connection>>> connect_and_authenticate(ConnectRequest request)
{
    auto const keepalive = std::min<std::uint64_t>(request.keepalive_seconds, std::numeric_limits<std::uint32_t>::max());
    // Named: g++ 12 destroys a braced temporary inside a co_await expression twice.
    ConnectionSettings settings { request.host, request.port, std::chrono::seconds(keepalive) };
    auto established = co_await Connection::establish(std::move(settings));
    if (!established)
        co_return fail(established.error());
    auto connection = established.take();

    Result<AuthOutcome> outcome = AuthOutcome::Refused;
    if (request.auth_type == "password") {
        outcome = co_await connection->authenticate_password(request.username, request.password.value_or(""));
    } else {
        // The key is read only now, after the key exchange succeeded.
        auto path = key_file(request.private_key_path);
        if (!path)
            co_return fail(path.error());
        auto key = co_await connection->read_private_key(path.take(), request.passphrase);
        if (!key)
            co_return fail(key.error());
        outcome = co_await connection->authenticate_publickey(request.username, key.take());
    }
    if (!outcome)
        co_return fail(outcome.error());
    if (outcome.value() != AuthOutcome::Accepted)
        co_return fail("Authentication failed");
    co_return connection;
}

}
