#pragma once

// Opening and closing SFTP sessions: on a connection of their own, on the connection of the
// terminal session with the same id, or on the local file system.

#include "commands/sftp_records.h"
#include "base/json.h"
#include "sftp/sftp_state.h"
#include "ssh/ssh_state.h"

#include <asio/awaitable.hpp>

#include <string>

namespace vantrel::commands {

// {"ok": true} or {"error"}.
asio::awaitable<Json> sftp_connect(sftp::SftpState&, SftpConnectArgs);
asio::awaitable<Json> sftp_attach(sftp::SftpState&, ssh::SshState&, std::string session_id);
// {"ok": true}, always.
asio::awaitable<Json> sftp_detach(sftp::SftpState&, std::string session_id);
// true, always.
asio::awaitable<Json> sftp_disconnect(sftp::SftpState&, std::string session_id);

}
