#include "sftp/remote_file_io.h"

#include <algorithm>

namespace vantrel::sftp {

namespace {

// OpenSSH's server sends replies of 32 KiB much faster than ones of its largest read length;
// 96 of them in flight keep 3 MiB on the way, enough for loopback and fast networks alike.
constexpr std::uint32_t read_piece_length = 32 * 1024;
constexpr std::size_t most_reads_in_flight = 96;
// The server writes each piece to its disk before it answers: large pieces go faster there.
constexpr std::size_t most_writes_in_flight = 16;

}

RemoteFileReader::RemoteFileReader(SftpClient& client, RemoteHandle handle)
    : m_client(client)
    , m_handle(std::move(handle))
{
}

asio::awaitable<Result<Unit>> RemoteFileReader::request(std::uint64_t offset, std::uint32_t length, Place place)
{
    CO_TRY(auto reply, co_await m_client.send_read(m_handle, offset, length));
    InFlight request { offset, length, std::move(reply) };
    if (place == Place::Front)
        m_in_flight.push_front(std::move(request));
    else
        m_in_flight.push_back(std::move(request));
    co_return Unit {};
}

asio::awaitable<Result<Unit>> RemoteFileReader::fill_window()
{
    // Refilled a quarter of the window at a time: the requests then leave in one write and
    // cost the connection one hand-over, not one per piece, while most stay on their way.
    if (!m_in_flight.empty() && m_in_flight.size() + std::max<std::size_t>(1, m_window / 4) > m_window)
        co_return Unit {};
    auto const length = std::min(m_client.read_length(), read_piece_length);
    while (m_in_flight.size() < m_window) {
        auto sent = co_await request(m_next_offset, length, Place::Back);
        if (!sent)
            co_return sent;
        m_next_offset += length;
    }
    co_return Unit {};
}

asio::awaitable<Result<DataChunk>> RemoteFileReader::next()
{
    if (m_ended)
        co_return DataChunk {};
    CO_TRY_OK(co_await fill_window());
    auto oldest = std::move(m_in_flight.front());
    m_in_flight.pop_front();
    CO_TRY(auto reply, co_await oldest.reply.receive());
    // An empty DATA would never move on: it ends the file as EOF does.
    CO_TRY(DataChunk chunk, data_reply(std::move(reply)));
    if (chunk.empty()) {
        m_ended = true;
        m_in_flight.clear();
        co_return DataChunk {};
    }
    auto const received = chunk.length;
    if (received > oldest.length)
        co_return bad_message("more data than asked for");
    if (received < oldest.length) {
        // A short read: ask for the rest before anything that is already on its way.
        CO_TRY_OK(co_await request(oldest.offset + received, static_cast<std::uint32_t>(oldest.length - received), Place::Front));
    } else {
        m_window = std::min(m_window * 2, most_reads_in_flight);
    }
    // The next pieces are on their way while the caller handles this one.
    CO_TRY_OK(co_await fill_window());
    co_return chunk;
}

RemoteFileWriter::RemoteFileWriter(SftpClient& client, RemoteHandle handle, std::uint64_t offset)
    : m_client(client)
    , m_handle(std::move(handle))
    , m_offset(offset)
{
}

asio::awaitable<Result<Unit>> RemoteFileWriter::confirm_oldest()
{
    auto oldest = std::move(m_in_flight.front());
    m_in_flight.pop_front();
    CO_TRY(auto reply, co_await oldest.receive());
    co_return status_reply(reply);
}

asio::awaitable<Result<Unit>> RemoteFileWriter::write(std::string_view bytes)
{
    auto const length = m_client.write_length();
    while (!bytes.empty()) {
        if (m_in_flight.size() >= most_writes_in_flight) {
            auto confirmed = co_await confirm_oldest();
            if (!confirmed)
                co_return confirmed;
        }
        auto piece = bytes.substr(0, length);
        CO_TRY(auto reply, co_await m_client.send_write(m_handle, m_offset, piece));
        m_in_flight.push_back(std::move(reply));
        m_offset += piece.size();
        bytes.remove_prefix(piece.size());
    }
    co_return Unit {};
}

asio::awaitable<Result<Unit>> RemoteFileWriter::finish()
{
    while (!m_in_flight.empty()) {
        auto confirmed = co_await confirm_oldest();
        if (!confirmed)
            co_return confirmed;
    }
    co_return Unit {};
}

std::deque<PendingReply> RemoteFileWriter::take_unconfirmed()
{
    return std::exchange(m_in_flight, {});
}

}
