#pragma once

// One-shot commands of a session: on its host, or on this machine for a local session.

#include "ssh/exec_input.h"
#include "ssh/exec_result.h"
#include "ssh/ssh_records.h"
#include "ssh/ssh_state.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::ssh {

inline constexpr std::chrono::milliseconds exec_default_timeout { 30000 };
inline constexpr std::chrono::milliseconds exec_tool_default_timeout { 120000 };

// The page's `timeoutMs`, held to a bound far beyond any real wait; `default_timeout` when absent.
std::chrono::milliseconds exec_timeout(std::optional<std::uint64_t> timeout_ms, std::chrono::milliseconds default_timeout);

// "Not connected" for an unknown session; the map lock is held only for the look-up. The
// command reads its `input` and then the end of it.
asio::awaitable<ExecResult> exec_dispatch(SshState& state, ExecArgs args, std::chrono::milliseconds default_timeout, ExecInput input = {});

}
