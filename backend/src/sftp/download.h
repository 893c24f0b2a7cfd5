#pragma once

// Downloading one remote file to a local path, streamed with several READs in flight.

#include "base/result.h"
#include "sftp/sftp_client.h"
#include "sftp/transfer_progress.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::sftp {

// Progress runs every 100 ms at most; the returned count is the bytes written.
asio::awaitable<Result<std::uint64_t>> download_file(SftpClient&, std::string const& remote, std::filesystem::path const& local,
    TransferProgress&);

// The local session's download: a copy of one local file to another, replacing the target
// only once the copy is complete. The returned count is the copy's size.
Result<std::uint64_t> copy_local_file(std::filesystem::path const& source, std::filesystem::path const& target);

}
