/*
 * Turns an SSH connection into running SFTP clients, once on a connection the caller holds or
 * repeatedly through an opener that keeps a weak reference. The opener goes through the same start
 * sequence but logs a failure and yields null.
 */
#include "sftp/sftp_over_ssh.h"

#include "base/app_log.h"
#include "sftp/channel_stream.h"

namespace vantrel::sftp {

asio::awaitable<Result<std::shared_ptr<SftpClient>>> start_sftp_over_ssh(ssh::Connection& connection, SftpClient::Options options)
{
    CO_TRY(auto channel, co_await connection.open_session_channel());
    CO_TRY(auto reply, co_await channel->request_subsystem("sftp"));
    if (reply != ssh::RequestReply::Accepted)
        co_return fail("The server refused the SFTP subsystem");
    co_return co_await SftpClient::start(std::make_unique<ChannelStream>(std::move(channel)), options);
}

namespace {

asio::awaitable<std::shared_ptr<SftpClient>> start_on(std::weak_ptr<ssh::Connection> carrier, SftpClient::Options options)
{
    // Held in the coroutine frame, this keeps the connection alive across the awaits below, which
    // use it by plain reference.
    auto connection = carrier.lock();
    if (!connection)
        co_return nullptr;
    auto client = co_await start_sftp_over_ssh(*connection, options);
    if (!client) {
        log_info("sftp: no further channel on the connection: " + client.error());
        co_return nullptr;
    }
    co_return client.take();
}

}

SftpClientOpener sftp_opener_over_ssh(std::weak_ptr<ssh::Connection> carrier, SftpClient::Options options)
{
    if (carrier.expired())
        return {};
    // start_on takes both arguments by value, so its coroutine does not depend on the lambda
    // staying alive.
    return [carrier = std::move(carrier), options] { return start_on(carrier, options); };
}

}
