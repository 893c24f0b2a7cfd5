/*
 * Describes what `plugins_install_from_buffer` and `plugins_exec_via_sftp` accept under `args`,
 * with tables that tie the page's camelCase keys to the snake_case members.
 */
#pragma once

// The argument records of the plugin commands and their field tables.

#include "ipc/args.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::commands {

struct InstallBufferArgs {
    // Optional, and passed to the installer even when empty.
    std::optional<std::string> file_name;
    // Still base64 here; the installer receives it undecoded.
    std::string data_b64;
};

struct ExecViaSftpArgs {
    std::string sftp_session_id;
    std::string command;
    std::optional<std::uint64_t> timeout_ms;
};

}

namespace vantrel {

VANTREL_RECORD_FIELDS(commands::InstallBufferArgs, "InstallBufferArgs",
    field("fileName", &R::file_name),
    field("dataB64", &R::data_b64));

VANTREL_RECORD_FIELDS(commands::ExecViaSftpArgs, "ExecViaSftpArgs",
    field("sftpSessionId", &R::sftp_session_id),
    field("command", &R::command),
    field("timeoutMs", &R::timeout_ms));

}
