#pragma once

// Uploads of a local file or folder tree and downloads of one remote file, with progress
// events when the caller names the transfer. Local paths must lie in the home folder or the
// system temporary folder.

#include "commands/sftp_records.h"
#include "ipc/channel.h"
#include "base/json.h"
#include "sftp/sftp_state.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace vantrel::commands {

// {"ok": true} or {"error"}.
asio::awaitable<Json> sftp_upload(sftp::SftpState&, std::shared_ptr<ipc::PageLink>, UploadArgs);
asio::awaitable<Json> sftp_download(sftp::SftpState&, std::shared_ptr<ipc::PageLink>, DownloadArgs);

}
