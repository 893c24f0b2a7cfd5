#pragma once

// Whole file contents inside one reply or argument, up to 26,214,400 bytes: larger files go
// through the transfers.

#include "commands/sftp_records.h"
#include "base/json.h"
#include "sftp/sftp_state.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::commands {

inline constexpr std::size_t content_limit = 25 * 1048576;

// Removes a leading one-word prefix and its ": " ("Failure: disk full" -> "disk full"); a
// prefix with any other character ("No such file: ...") stays.
std::string strip_method_prefix(std::string_view text);

// "File is too large to open here ({} MB, limit 25 MB). Download it instead."
std::string too_large_text(std::uint64_t size);

// {"content"} or {"error"}.
asio::awaitable<Json> sftp_read_file(sftp::SftpState&, PathArgs);
// {"base64", "size"} or {"error"}.
asio::awaitable<Json> sftp_read_file_base64(sftp::SftpState&, PathArgs);
// {"ok": true} or {"error"}.
asio::awaitable<Json> sftp_write_file(sftp::SftpState&, WriteArgs);
asio::awaitable<Json> sftp_write_file_base64(sftp::SftpState&, WriteB64Args);

}
