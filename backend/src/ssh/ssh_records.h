/*
 * Plain records without checks of their own; an empty optional means the page left the field out,
 * and the code that uses the record picks the default. The session_id in them is the kind of key
 * that SshState looks entries up by.
 */
#pragma once

// What the page asks of a terminal session; the commands decode these records (see
// commands/ssh_commands.cpp for their fields).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::ssh {

struct ConnectArgs {
    std::string session_id;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string username;
    std::string auth_type;
    std::optional<std::string> password;
    std::optional<std::string> private_key_path;
    std::optional<std::string> passphrase;
    std::optional<std::uint64_t> keepalive_interval;
    std::optional<bool> agent_forwarding;  // accepted; no agent is used
};

// Both parts are raw text: format_env_exports checks the key and quotes the value.
struct EnvVar {
    std::string key;
    std::string value;
};

// resolve_terminal treats a missing size and one outside 1 to 1000 alike, but keeps an empty
// term_env as given.
struct ShellArgs {
    std::string session_id;
    std::optional<std::uint16_t> cols;
    std::optional<std::uint16_t> rows;
    std::optional<std::uint16_t> width;
    std::optional<std::uint16_t> height;
    std::optional<std::string> term_env;
    std::optional<std::string> local_shell_path;
    std::vector<EnvVar> environment_variables;
};

struct InputArgs {
    std::string session_id;
    std::string data;
};

// Here cols and rows are not optional, so a size that was never set reads as 0.
struct ResizeArgs {
    std::string session_id;
    std::uint16_t cols { 0 };
    std::uint16_t rows { 0 };
    std::optional<std::uint16_t> width;
    std::optional<std::uint16_t> height;
};

struct ExecArgs {
    std::string session_id;
    std::string command;
    std::optional<std::uint64_t> timeout_ms;
};

}
