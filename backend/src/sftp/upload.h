#pragma once

// Uploading one local item (and, for a folder, everything below it) to a remote path.

#include "base/result.h"
#include "sftp/sftp_client.h"
#include "sftp/transfer_progress.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::sftp {

// The byte size of a local item without following links: a file its length, a folder the sum
// over its entries, anything else 0.
std::uint64_t local_size(std::filesystem::path const&);
// What an upload reports as its total: the item's size, at least 1.
Result<std::uint64_t> upload_total(std::filesystem::path const&);

// The local session's upload: a copy of one local file over the target.
Result<Unit> copy_local_upload(std::filesystem::path const& source, std::filesystem::path const& target);

struct UploadCounter {
    std::uint64_t total;
    std::uint64_t done { 0 };
};

// Folders are made with MKDIR (its outcome ignored, so an existing folder is filled) and their
// entries uploaded one after the other; files are streamed in pieces, links followed; other
// kinds of entry (pipes, sockets, devices) are skipped. Each finished file is reported. A large
// file goes up over a second client from `open_second` too, when one can be had.
asio::awaitable<Result<Unit>> upload_path(SftpClient&, SftpClientOpener open_second, std::filesystem::path const& local,
    std::string const& remote, TransferProgress&, UploadCounter&);

}
