#pragma once

// The table of terminal sessions by the `sessionId` the page made for a pane. One lock guards
// the map; it is held only for the short operations below, never while waiting on the
// network, and always taken before a session's cell locks. Released entries, connections and
// shell inputs are let go after the lock is released.

#include "ssh/connection.h"
#include "ssh/exec_input.h"
#include "ssh/shell_msg.h"
#include "base/text_cell.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vantrel::ssh {

struct SshSession {
    SharedTextCell cwd { std::make_shared<TextCell>() };
    SharedTextCell home { std::make_shared<TextCell>() };
    // None for a session on this machine.
    std::shared_ptr<Connection> handle;
    std::unique_ptr<ShellInput> shell_tx;
};

// What a task takes of an entry before it works without the lock.
struct SessionRefs {
    SharedTextCell cwd;
    SharedTextCell home;
    std::shared_ptr<Connection> handle;
};

class SshState {
public:
    // Stores the entry; an entry of the same id is released, which ends its shell.
    void insert(std::string const& session_id, SshSession session);

    std::optional<SessionRefs> find(std::string const& session_id) const;

    // Stores a new shell's input; the older shell gets `ShellClose`. When the entry is gone
    // the input is dropped, which ends the new shell; answers whether it was stored.
    bool replace_shell(std::string const& session_id, std::unique_ptr<ShellInput> input);

    // Sends to the session's shell, if it has one.
    void send_to_shell(std::string const& session_id, ShellMsg message);

    // Takes the shell's input out and sends it `ShellClose`.
    void dispose_shell(std::string const& session_id);

    // Removes the entry: its shell gets `ShellClose`, its connection a disconnect.
    void disconnect(std::string const& session_id);

    // Removes every entry as `disconnect` does: the application is ending.
    void disconnect_all();

    // The tracked working directory, if the session is known and has one.
    std::optional<std::string> cwd(std::string const& session_id) const;

    // Inputs of one-shot commands that follow their command in a message of their own.
    LateInputs& late_inputs() { return m_late_inputs; }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, SshSession> m_sessions;
    LateInputs m_late_inputs;
};

}
