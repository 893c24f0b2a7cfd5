#pragma once

// One command line run on a host over an "exec" channel of its own, output collected.

#include "ssh/connection.h"
#include "ssh/exec_input.h"
#include "ssh/exec_result.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace vantrel::ssh {

// Opens a channel, runs `command` and collects both streams to the channel's close: of each,
// whole messages are kept while fewer than `exec_output_cap` bytes are held. The code is the
// exit status, or 128 + the signal number when a signal ended the command (255 when the
// signal has no known number). Everything runs under `timeout`; when it passes, the command
// is sent the kill signal, its channel closed, and the result is `exec_timeout_message`.
// A connection that ends before the command's exit status or signal arrived is a failure.
// The command reads its `input` and then the end of it, sent while its output is collected (a
// command that prints before it reads cannot stall them); an input still on its way goes
// out when it arrives, the command already started.
asio::awaitable<ExecResult> exec_remote(std::shared_ptr<Connection> connection, std::string command, std::chrono::milliseconds timeout,
    ExecInput input = {});

// The exit code for a command that the named signal ("KILL", "TERM", ...) ended.
std::int32_t signal_exit_code(std::string const& signal_name);

}
