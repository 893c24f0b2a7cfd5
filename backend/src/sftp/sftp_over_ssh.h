#pragma once

// An SFTP client on a new "sftp" subsystem channel of an SSH connection.

#include "base/result.h"
#include "sftp/sftp_client.h"
#include "ssh/connection.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace vantrel::sftp {

asio::awaitable<Result<std::shared_ptr<SftpClient>>> start_sftp_over_ssh(ssh::Connection&, SftpClient::Options = {});

// Opens clients on the connection while it lives; none once it has gone or refuses a channel.
// Empty without a connection.
SftpClientOpener sftp_opener_over_ssh(std::weak_ptr<ssh::Connection>, SftpClient::Options = {});

}
