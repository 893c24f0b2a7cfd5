#include "sftp/sftp_over_ssh.h"

#include "sftp/channel_stream.h"

namespace vantrel::sftp {

asio::awaitable<Result<std::shared_ptr<SftpClient>>> start_sftp_over_ssh(ssh::Connection& connection)
{
    auto channel = co_await connection.open_session_channel();
    if (!channel)
        co_return fail(channel.error());
    auto reply = co_await channel.value()->request_subsystem("sftp");
    if (!reply)
        co_return fail(reply.error());
    if (reply.value() != ssh::RequestReply::Accepted)
        co_return fail("The server refused the SFTP subsystem");
    co_return co_await SftpClient::start(std::make_unique<ChannelStream>(channel.take()));
}

}
