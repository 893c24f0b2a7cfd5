/*
 * Adapts an SSH session channel to the ByteStream interface by passing writes, reads and the close
 * straight through.
 */
#pragma once

// The byte stream of an "sftp" subsystem channel on an SSH connection.

#include "sftp/byte_stream.h"
#include "ssh/session_channel.h"

#include <memory>

namespace vantrel::sftp {

class ChannelStream : public ByteStream {
public:
    // Takes ownership of the channel, which must not be null because the calls below dereference
    // it unchecked.
    explicit ChannelStream(std::unique_ptr<ssh::SessionChannel> channel) : m_channel(std::move(channel)) { }

    asio::awaitable<Result<Unit>> write(std::string bytes) override { return m_channel->write(std::move(bytes)); }
    asio::awaitable<Result<std::string>> read() override { return m_channel->read(); }
    asio::awaitable<void> close() override { return m_channel->close(); }

private:
    std::unique_ptr<ssh::SessionChannel> m_channel;
};

}
