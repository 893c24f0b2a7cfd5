/*
 * Runs a one-shot command for a session: settles the time limit, looks the session up, then hands
 * command and input to the remote or the local runner.
 */
#include "ssh/exec_dispatch.h"

#include "ssh/exec_remote.h"
#include "ssh/local_exec.h"

#include <algorithm>

namespace vantrel::ssh {

namespace {

// Beyond any real wait, and far from the clock's overflow.
constexpr std::uint64_t longest_timeout_ms = 1'000'000'000'000;

}

std::chrono::milliseconds exec_timeout(std::optional<std::uint64_t> timeout_ms, std::chrono::milliseconds default_timeout)
{
    if (!timeout_ms)
        return default_timeout;
    // The cap comes before the signed cast; otherwise the largest 64-bit value would turn into -1
    // milliseconds.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(*timeout_ms, longest_timeout_ms)));
}

asio::awaitable<ExecResult> exec_dispatch(SshState& state, ExecArgs args, std::chrono::milliseconds default_timeout, ExecInput input)
{
    auto const timeout = exec_timeout(args.timeout_ms, default_timeout);
    auto session = state.find(args.session_id);
    if (!session)
        co_return fail("Not connected");
    // A session with a handle runs the command over that connection; one without runs it locally.
    if (session->handle)
        co_return co_await exec_remote(std::move(session->handle), std::move(args.command), timeout, std::move(input));
    co_return co_await exec_local(std::move(args.command), timeout, std::move(input));
}

}
