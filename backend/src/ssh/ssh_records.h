#pragma once

// The argument records of the SSH commands, decoded field by field in declared order.

#include "ipc/args.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::ssh {

struct ConnectArgs {
    static constexpr std::string_view record_name = "ConnectArgs";
    static constexpr std::size_t field_count = 10;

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

    static ConnectArgs from_record(ipc::RecordReader& r)
    {
        ConnectArgs a;
        a.session_id = r.required<std::string>("sessionId");
        a.host = r.required<std::string>("host");
        a.port = r.optional<std::uint16_t>("port");
        a.username = r.required<std::string>("username");
        a.auth_type = r.required<std::string>("authType");
        a.password = r.optional<std::string>("password");
        a.private_key_path = r.optional<std::string>("privateKeyPath");
        a.passphrase = r.optional<std::string>("passphrase");
        a.keepalive_interval = r.optional<std::uint64_t>("keepaliveInterval");
        a.agent_forwarding = r.optional<bool>("agentForwarding");
        return a;
    }
};

struct EnvVar {
    static constexpr std::string_view record_name = "EnvVar";
    static constexpr std::size_t field_count = 2;

    std::string key;
    std::string value;

    static EnvVar from_record(ipc::RecordReader& r)
    {
        EnvVar v;
        v.key = r.required<std::string>("key");
        v.value = r.required<std::string>("value");
        return v;
    }
};

struct ShellArgs {
    static constexpr std::string_view record_name = "ShellArgs";
    static constexpr std::size_t field_count = 8;

    std::string session_id;
    std::optional<std::uint16_t> cols;
    std::optional<std::uint16_t> rows;
    std::optional<std::uint16_t> width;
    std::optional<std::uint16_t> height;
    std::optional<std::string> term_env;
    std::optional<std::string> local_shell_path;
    std::vector<EnvVar> environment_variables;

    static ShellArgs from_record(ipc::RecordReader& r)
    {
        ShellArgs a;
        a.session_id = r.required<std::string>("sessionId");
        a.cols = r.optional<std::uint16_t>("cols");
        a.rows = r.optional<std::uint16_t>("rows");
        a.width = r.optional<std::uint16_t>("width");
        a.height = r.optional<std::uint16_t>("height");
        a.term_env = r.optional<std::string>("termEnv");
        a.local_shell_path = r.optional<std::string>("localShellPath");
        a.environment_variables = r.optional<std::vector<EnvVar>>("environmentVariables").value_or(std::vector<EnvVar> {});
        return a;
    }
};

struct InputArgs {
    static constexpr std::string_view record_name = "InputArgs";
    static constexpr std::size_t field_count = 2;

    std::string session_id;
    std::string data;

    static InputArgs from_record(ipc::RecordReader& r)
    {
        InputArgs a;
        a.session_id = r.required<std::string>("sessionId");
        a.data = r.required<std::string>("data");
        return a;
    }
};

struct ResizeArgs {
    static constexpr std::string_view record_name = "ResizeArgs";
    static constexpr std::size_t field_count = 5;

    std::string session_id;
    std::uint16_t cols { 0 };
    std::uint16_t rows { 0 };
    std::optional<std::uint16_t> width;
    std::optional<std::uint16_t> height;

    static ResizeArgs from_record(ipc::RecordReader& r)
    {
        ResizeArgs a;
        a.session_id = r.required<std::string>("sessionId");
        a.cols = r.required<std::uint16_t>("cols");
        a.rows = r.required<std::uint16_t>("rows");
        a.width = r.optional<std::uint16_t>("width");
        a.height = r.optional<std::uint16_t>("height");
        return a;
    }
};

struct ExecArgs {
    static constexpr std::string_view record_name = "ExecArgs";
    static constexpr std::size_t field_count = 3;

    std::string session_id;
    std::string command;
    std::optional<std::uint64_t> timeout_ms;

    static ExecArgs from_record(ipc::RecordReader& r)
    {
        ExecArgs a;
        a.session_id = r.required<std::string>("sessionId");
        a.command = r.required<std::string>("command");
        a.timeout_ms = r.optional<std::uint64_t>("timeoutMs");
        return a;
    }
};

}
