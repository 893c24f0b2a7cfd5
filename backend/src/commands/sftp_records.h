/*
 * Defines what the SFTP commands accept and how the page's camelCase keys reach the members. Each
 * struct has a matching table further down, and every record begins with the session id by which
 * the command finds its client. The order inside a table is part of the contract, since arguments
 * may also come as an array: moving an entry changes which value lands in which member.
 */
#pragma once

// The argument records of the SFTP commands, decoded from the page's JSON object (or array
// of the fields in order); keys a record does not name are ignored.

#include "ipc/args.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::commands {

// Carries the login for a new connection. For a local session only the id and `auth_type` are
// used.
struct SftpConnectArgs {
    std::string session_id;
    std::string host;
    // When empty, `connect_remote` uses 22. The 16-bit type holds 0 to 65535.
    std::optional<std::uint16_t> port;
    std::string username;
    // Kept as text; `ssh::parse_auth_kind` turns it into a kind when the session is connected.
    std::string auth_type;
    std::optional<std::string> password;
    std::optional<std::string> private_key_path;
    std::optional<std::string> passphrase;
};

struct ListArgs {
    std::string session_id;
    // When empty, `sftp_list` shows "/".
    std::optional<std::string> remote_path;
};

// Shared by making a folder, creating a file, resolving a path and both reads. In a local session
// `remote_path` names a path on this machine.
struct PathArgs {
    std::string session_id;
    std::string remote_path;
};

struct MoveArgs {
    std::string session_id;
    std::string source_path;
    std::string destination_path;
};

struct DeleteArgs {
    std::string session_id;
    std::string remote_path;
    // False leads `sftp_delete` to remove a single file, true to remove a folder tree.
    bool is_dir { false };
};

struct WriteArgs {
    std::string session_id;
    std::string remote_path;
    // Text whose byte count, not its character count, is held against the write limit.
    std::string content;
};

struct WriteB64Args {
    std::string session_id;
    std::string remote_path;
    // Decoded by the command before the limit is applied, so it may be about a third longer than
    // the limit.
    std::string base64;
};

// Source before destination: the local path comes first here and the remote one first in
// `DownloadArgs`. The tables keep that difference, which matters for arguments sent as an array.
struct UploadArgs {
    std::string session_id;
    std::string local_path;
    std::string remote_path;
    std::optional<std::string> transfer_id;
};

struct DownloadArgs {
    std::string session_id;
    std::string remote_path;
    std::string local_path;
    std::optional<std::string> transfer_id;
};

}

namespace vantrel {

VANTREL_RECORD_FIELDS(commands::SftpConnectArgs, "SftpConnectArgs",
    field("sessionId", &R::session_id),
    field("host", &R::host),
    field("port", &R::port),
    field("username", &R::username),
    field("authType", &R::auth_type),
    field("password", &R::password),
    field("privateKeyPath", &R::private_key_path),
    field("passphrase", &R::passphrase));

VANTREL_RECORD_FIELDS(commands::ListArgs, "ListArgs",
    field("sessionId", &R::session_id),
    field("remotePath", &R::remote_path));

VANTREL_RECORD_FIELDS(commands::PathArgs, "PathArgs",
    field("sessionId", &R::session_id),
    field("remotePath", &R::remote_path));

VANTREL_RECORD_FIELDS(commands::MoveArgs, "MoveArgs",
    field("sessionId", &R::session_id),
    field("sourcePath", &R::source_path),
    field("destinationPath", &R::destination_path));

VANTREL_RECORD_FIELDS(commands::DeleteArgs, "DeleteArgs",
    field("sessionId", &R::session_id),
    field("remotePath", &R::remote_path),
    field("isDir", &R::is_dir));

VANTREL_RECORD_FIELDS(commands::WriteArgs, "WriteArgs",
    field("sessionId", &R::session_id),
    field("remotePath", &R::remote_path),
    field("content", &R::content));

VANTREL_RECORD_FIELDS(commands::WriteB64Args, "WriteB64Args",
    field("sessionId", &R::session_id),
    field("remotePath", &R::remote_path),
    field("base64", &R::base64));

VANTREL_RECORD_FIELDS(commands::UploadArgs, "UploadArgs",
    field("sessionId", &R::session_id),
    field("localPath", &R::local_path),
    field("remotePath", &R::remote_path),
    field("transferId", &R::transfer_id));

VANTREL_RECORD_FIELDS(commands::DownloadArgs, "DownloadArgs",
    field("sessionId", &R::session_id),
    field("remotePath", &R::remote_path),
    field("localPath", &R::local_path),
    field("transferId", &R::transfer_id));

}
