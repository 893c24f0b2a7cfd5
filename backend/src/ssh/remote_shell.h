#pragma once

// The interactive shell of a session on a host: a session channel with a pseudo-terminal that
// runs the export line and then the login shell. Two tasks serve it: the input pump carries
// the session's `ShellMsg` queue to the channel in order, the output pump carries the
// channel's output to the shell's output, one text per chunk (a character split between
// chunks is kept whole), taking the next chunk only once the output is ready for it.
// Whichever pump sees the end first (the queue's `ShellClose` or close, the server's EOF,
// exit status or close, the connection's end) ends the shell and tells the output, exactly once.

#include "base/result.h"
#include "ssh/connection.h"
#include "ssh/shell_msg.h"
#include "ssh/shell_output.h"
#include "ssh/shell_setup.h"
#include "base/text_cell.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

namespace vantrel::ssh {

struct RemoteShellStart {
    std::shared_ptr<Connection> connection;
    TerminalSpec terminal;
    std::string command_line;
    std::shared_ptr<ShellOutput> output;
    SharedTextCell cwd;
    SharedTextCell home;
};

// Opens the channel, asks for the pseudo-terminal and runs the command line, then starts the
// home-directory probe and the shell's tasks; gives the shell's input. A refusal of the
// pseudo-terminal or the command by the server is not an error here: the server's answer on
// the channel then ends the shell.
asio::awaitable<Result<std::unique_ptr<ShellInput>>> start_remote_shell(RemoteShellStart start);

// Learns the remote home folder from `echo "$HOME"` on a channel of its own; an answer that
// does not begin with "/" leaves `home` as it was.
asio::awaitable<void> probe_remote_home(std::shared_ptr<Connection> connection, SharedTextCell home);

}
