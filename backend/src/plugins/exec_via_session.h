#pragma once

// A plugin's shell command on the host behind a pane's session id: a terminal session's
// connection first, then an SFTP session on its own connection or on this machine.

#include "sftp/sftp_state.h"
#include "ssh/exec_result.h"
#include "ssh/ssh_state.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::plugins {

inline constexpr std::chrono::milliseconds exec_via_session_default_timeout { 30000 };

// "SFTP session not found" when neither map yields a way to run it. Each map is locked only
// for its look-up; the command runs on shared references, so other commands go on meanwhile
// and a disconnect does not pull the connection from under it.
asio::awaitable<ssh::ExecResult> exec_via_session(ssh::SshState& ssh_state, sftp::SftpState& sftp_state,
    std::string const& session_id, std::string command, std::optional<std::uint64_t> timeout_ms);

}
