#pragma once

// How a shell request becomes a terminal: its size and type, and the command line that exports
// the host's variables and then becomes the login shell.

#include "ssh/ssh_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::ssh {

struct TerminalSpec {
    std::uint16_t columns { 80 };
    std::uint16_t rows { 24 };
    std::uint16_t pixel_width { 640 };
    std::uint16_t pixel_height { 384 };
    std::string terminal_type { "xterm-256color" };
};

// Columns and rows in 1..=1000, else 80 and 24; pixel sizes in 1..=1000, else columns times 8
// and rows times 16; TERM as given (empty included), else "xterm-256color".
TerminalSpec resolve_terminal(ShellArgs const& args);

// A key of a letter or underscore followed by letters, digits and underscores (ASCII only).
bool valid_env_key(std::string const& key);

// One "export KEY='value'" per variable with a valid key, in order; single quotes in the
// value become '\''.
std::vector<std::string> format_env_exports(std::vector<EnvVar> const& variables);

// The exports joined with "; ", then `exec "${SHELL:-/bin/sh}" -l`.
std::string shell_command_line(std::vector<EnvVar> const& variables);

}
