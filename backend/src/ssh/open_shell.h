#pragma once

// The interactive shell of a session: remote over its connection, or local without one. The new
// shell's input replaces the session's older shell, which is told to close.

#include "base/result.h"
#include "ssh/shell_output.h"
#include "ssh/ssh_records.h"
#include "ssh/ssh_state.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace vantrel::ssh {

// "Not connected" for an unknown session; a shell that fails to start leaves the older one
// running. The map lock is held only to look the session up and to swap the input.
asio::awaitable<Result<Unit>> open_shell(SshState& state, ShellArgs args, std::shared_ptr<ShellOutput> output);

}
