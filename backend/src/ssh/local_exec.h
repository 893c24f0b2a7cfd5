#pragma once

// One command line run on this machine to its end, its output collected.

#include "ssh/exec_input.h"
#include "ssh/exec_result.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <string>

namespace vantrel::ssh {

// Runs `command` with "/bin/sh -c" in its own process group, in the home folder (else the
// application's folder), with the application's environment, standard input from /dev/null
// (or, with an `input`, a pipe that carries its bytes once they are here and then ends),
// and standard output and error captured (the first `exec_output_cap` bytes of each kept,
// the rest read and dropped). The code is the exit status, or 128 + the signal number when
// a signal ended it. When `timeout` elapses first, the whole process group is killed and
// the result is `exec_timeout_message(timeout)`; a failure to start or read gives the
// system's text. Awaits on the caller's executor and blocks no thread (but for the moment
// it takes to reap a killed child): run it on the runtime, no pool needed. A child that leaves
// its input unread raises SIGPIPE here, which the application ignores.
asio::awaitable<ExecResult> exec_local(std::string command, std::chrono::milliseconds timeout, ExecInput input = {});

}
