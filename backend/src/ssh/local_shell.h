#pragma once

// The interactive shell of a session on this machine: the user's shell on a pseudo-terminal,
// with a reader and a writer thread that block on it. Output goes to the shell's output as
// one UTF-8 text per read of at most 8192 bytes; the reader waits for the output to be
// ready before it reads more, so a shell that prints faster than its reader takes it is
// held back instead of filling memory. When the shell ends, for whatever reason, the child
// has been ended and reaped before the output hears of the end, once.

#include "base/result.h"
#include "ssh/shell_output.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::ssh {

// The session's tracked working directory as a shell writes it; implemented over the
// session's `cwd` cell. Called from the shell's reader thread, so it must only take a
// short lock.
class WorkingDirectory {
public:
    virtual ~WorkingDirectory() = default;
    // The shell's output reported a directory.
    virtual void replace(std::string directory) = 0;
    // The shell starts in the home folder; a directory already known stays.
    virtual void set_if_absent(std::string directory) = 0;
};

struct LocalShellOptions {
    std::optional<std::string> shell_path;     // `localShellPath`; blank means the default
    std::string terminal_type;                 // TERM, as resolved from `termEnv`
    std::uint16_t columns { 80 };
    std::uint16_t rows { 24 };
    // Variables set after TERM, in order (a later one of a name wins, TERM included). The
    // caller passes only keys that `valid_env_key` accepts.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The running shell. Every operation may be called from any thread and returns at once.
// Dropping the object closes the shell, as the last sender of its input does.
class LocalShell {
public:
    // Starts the shell (SHELL, else "/bin/bash", unless `shell_path` is set) in the home
    // folder with the application's environment plus TERM and the given variables. Fails
    // with "openpty: ", "spawn shell: ", "reader: " or "writer: " and the system's text;
    // a failed start tells the output nothing. Both links are required: `output` takes the
    // text and the end, and `working_directory` is seeded with the home folder and follows
    // the directories that the output reports.
    static Result<std::unique_ptr<LocalShell>> spawn(LocalShellOptions options, std::shared_ptr<ShellOutput> output,
        std::shared_ptr<WorkingDirectory> working_directory);

    ~LocalShell();
    LocalShell(LocalShell const&) = delete;
    LocalShell& operator=(LocalShell const&) = delete;

    // Typed or pasted bytes, written in call order; dropped once the shell has ended.
    void write(std::string bytes);

    // The terminal's new size in cells (pixel sizes are always 0).
    void resize(std::uint16_t columns, std::uint16_t rows);

    // Ends the shell: hang-up signal, then the kill signal when it is still there after
    // about 200 ms. Idempotent; the end (reap, event) happens on the shell's own thread.
    void close();

private:
    class Core;
    explicit LocalShell(std::shared_ptr<Core> core);
    std::shared_ptr<Core> m_core;
};

}
