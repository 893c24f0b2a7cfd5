#pragma once

// One-shot commands of a session: on its host, or on this machine for a local session.

#include "ssh/exec_result.h"
#include "ssh/ssh_records.h"
#include "ssh/ssh_state.h"

#include <asio/awaitable.hpp>

#include <chrono>

namespace vantrel::ssh {

inline constexpr std::chrono::milliseconds exec_default_timeout { 30000 };
inline constexpr std::chrono::milliseconds exec_tool_default_timeout { 120000 };

// "Not connected" for an unknown session; the map lock is held only for the look-up.
asio::awaitable<ExecResult> exec_dispatch(SshState& state, ExecArgs args, std::chrono::milliseconds default_timeout);

}
