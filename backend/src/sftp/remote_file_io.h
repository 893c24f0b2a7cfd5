#pragma once

// Streaming a remote file with several READs or WRITEs in flight, so that throughput does not
// wait on one round trip per piece.

#include "base/result.h"
#include "sftp/sftp_client.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::sftp {

// Reads an open file from its start; the pieces come in file order.
class RemoteFileReader {
public:
    RemoteFileReader(SftpClient& client, RemoteHandle handle);

    // The next piece, or an empty one at the end of the file.
    asio::awaitable<Result<DataChunk>> next();

private:
    struct InFlight {
        std::uint64_t offset;
        std::uint32_t length;
        PendingReply reply;
    };
    enum class Place { Front, Back };

    asio::awaitable<Result<Unit>> request(std::uint64_t offset, std::uint32_t length, Place);
    asio::awaitable<Result<Unit>> fill_window();

    SftpClient& m_client;
    RemoteHandle m_handle;
    std::deque<InFlight> m_in_flight;
    std::uint64_t m_next_offset { 0 };
    // Starts small so that a short file costs few requests, and doubles up to the limit.
    std::size_t m_window { 1 };
    bool m_ended { false };
};

// Writes an open file from an offset on, piece after piece.
class RemoteFileWriter {
public:
    RemoteFileWriter(SftpClient& client, RemoteHandle handle, std::uint64_t offset = 0);

    // Sends the bytes after everything before; waits while the most writes are unanswered.
    // The first refused write fails this call or a later one.
    asio::awaitable<Result<Unit>> write(std::string_view bytes);
    // Waits until the server confirmed every write.
    asio::awaitable<Result<Unit>> finish();
    // The writes not confirmed yet, for the caller to confirm later; the writer keeps none.
    std::deque<PendingReply> take_unconfirmed();

private:
    asio::awaitable<Result<Unit>> confirm_oldest();

    SftpClient& m_client;
    RemoteHandle m_handle;
    std::deque<PendingReply> m_in_flight;
    std::uint64_t m_offset;
};

}
