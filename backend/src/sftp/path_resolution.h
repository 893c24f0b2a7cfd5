#pragma once

// Where a path leads on a session's host: the canonical form of its deepest existing part, links
// resolved, followed by the rest as given. A collaboration host confines a guest's paths by it.

#include "base/result.h"
#include "sftp/sftp_client.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::sftp {

inline constexpr char const* not_normal_path_text = "Path must be absolute and normalised";

// Absolute, without NUL, empty, "." or ".." segments or a trailing "/" ("/" itself is one).
bool is_normal_absolute_path(std::string_view);

// By REALPATH; only a part that does not exist is walked past, any other refusal fails.
asio::awaitable<Result<std::string>> resolve_remote_path(SftpClient&, std::string path);

Result<std::filesystem::path> resolve_local_path(std::string const& path);

// Whether a resolved local path lies in the application's data or log folder or in ~/.ssh.
bool is_private_local_path(std::filesystem::path const& resolved);

}
