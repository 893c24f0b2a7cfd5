#pragma once

// The remote branch's compound operations, each made of plain SFTP requests sent one after
// the other.

#include "base/result.h"
#include "sftp/local_file_system.h"
#include "sftp/sftp_client.h"

#include <asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace vantrel::sftp {

// MKDIR for each prefix of the path in turn (outcomes ignored), then a STAT that must find a
// folder: "Could not create directory: {path}" otherwise.
asio::awaitable<Result<Unit>> remote_make_folders(SftpClient&, std::string const& path);

// Depth first: each folder's listing is read whole, its entries removed (folders by
// recursion, everything else, links included, with REMOVE), then the folder. The first
// refusal ends the removal.
asio::awaitable<Result<Unit>> remove_remote_folder(SftpClient&, std::string const& path);

// Reads from the start with several READs in flight; stops once more than `limit` bytes came.
// `expected_size` (the STAT's size, 0 when unknown) sizes the buffer once: growing a buffer
// of megabytes step by step costs more than the transfer.
asio::awaitable<Result<FileContents>> remote_read(SftpClient&, std::string const& path, std::size_t limit, std::uint64_t expected_size);

// Replaces the file's contents (OPEN with WRITE, CREAT and TRUNC) and reports the outcome of
// the CLOSE too: data the server could not keep is no success.
asio::awaitable<Result<Unit>> remote_write(SftpClient&, std::string const& path, std::string_view bytes);

// The path of an entry inside a folder: the folder without trailing "/", "/", the name.
std::string remote_child_path(std::string_view folder, std::string_view name);

}
