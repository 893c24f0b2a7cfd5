#pragma once

// The one routine that opens and authenticates an SSH connection, for terminal sessions and
// for SFTP's own connections alike.

#include "base/result.h"
#include "ssh/connection.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::ssh {

struct ConnectRequest {
    std::string host;
    std::uint16_t port { 22 };
    std::string username;
    // "password" selects password authentication; anything else a private key.
    std::string auth_type;
    std::optional<std::string> password;
    // Absent or empty: ".ssh/id_rsa" in the home folder.
    std::optional<std::string> private_key_path;
    std::optional<std::string> passphrase;
    std::uint64_t keepalive_seconds { 10 };
};

// Connects (15 s limit, host key checked), then makes exactly one authentication attempt with
// the selected method. Texts: "Authentication failed", "Cannot read key: {}", "Cannot resolve
// home directory for default key", the key-path refusals, the connection's own texts.
asio::awaitable<Result<std::shared_ptr<Connection>>> connect_and_authenticate(ConnectRequest request);

}
