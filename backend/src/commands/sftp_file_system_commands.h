#pragma once

// Listing a folder and creating, moving and removing entries, on a session's host or, for a
// local session, on this machine. Each command runs its requests one after the other.

#include "commands/sftp_records.h"
#include "base/json.h"
#include "sftp/sftp_state.h"

#include <asio/awaitable.hpp>

namespace vantrel::commands {

// {"files": [{name, type, size}...]} or {"error"}.
asio::awaitable<Json> sftp_list(sftp::SftpState&, ListArgs);
// The rest answer {"ok": true} or {"error"}.
asio::awaitable<Json> sftp_mkdir(sftp::SftpState&, PathArgs);
asio::awaitable<Json> sftp_create_file(sftp::SftpState&, PathArgs);
asio::awaitable<Json> sftp_move(sftp::SftpState&, MoveArgs);
asio::awaitable<Json> sftp_delete(sftp::SftpState&, DeleteArgs);
// Where the path leads on the session's host: {"path"}, with "private": true for a local path
// in this application's data or log folder or in ~/.ssh; or {"error"}.
asio::awaitable<Json> sftp_resolve_path(sftp::SftpState&, PathArgs);

}
