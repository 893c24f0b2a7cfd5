#pragma once

// An SFTP version 3 client over one byte stream. Any number of tasks may send requests at the
// same time: request ids pair each reply with its request, and one reader task hands the
// replies out. A request that gets no reply within the request time-out fails.

#include "base/result.h"
#include "sftp/byte_stream.h"
#include "sftp/file_attributes.h"
#include "sftp/sftp_message.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sftp {

// An open file or folder on the server.
using RemoteHandle = std::string;

class PendingReply;
class SftpClient;

// Opens another client on the same server, for work that goes faster over two channels; null
// when none can be had.
using SftpClientOpener = std::function<asio::awaitable<std::shared_ptr<SftpClient>>()>;

class SftpClient {
public:
    struct Options {
        std::chrono::seconds request_timeout { 60 };
    };

    // Negotiates version 3, notes the server's extensions and asks for its limits when it
    // announces them.
    static asio::awaitable<Result<std::shared_ptr<SftpClient>>> start(std::unique_ptr<ByteStream>, Options);
    static asio::awaitable<Result<std::shared_ptr<SftpClient>>> start(std::unique_ptr<ByteStream> stream)
    {
        return start(std::move(stream), Options {});
    }

    SftpClient(SftpClient const&) = delete;
    SftpClient& operator=(SftpClient const&) = delete;
    // Ends the session when nobody closed it.
    ~SftpClient();

    // Ends the session: requests under way and later ones fail with "SFTP session closed".
    asio::awaitable<void> close();

    // False once the session has ended (closed, or the server or its stream ended it).
    bool is_open() const;

    bool has_extension(std::string_view name) const;
    // The largest READ and WRITE this server takes.
    std::uint32_t read_length() const;
    std::uint32_t write_length() const;

    asio::awaitable<Result<FileAttributes>> stat(std::string path);
    asio::awaitable<Result<RemoteHandle>> open(std::string path, std::uint32_t flags);
    asio::awaitable<Result<Unit>> close_handle(RemoteHandle);
    // The whole folder (OPENDIR, READDIR to the end, CLOSE) without "." and "..".
    asio::awaitable<Result<std::vector<DirectoryEntry>>> list_directory(std::string path);
    asio::awaitable<Result<Unit>> mkdir(std::string path);
    asio::awaitable<Result<Unit>> rmdir(std::string path);
    asio::awaitable<Result<Unit>> remove(std::string path);
    asio::awaitable<Result<Unit>> rename(std::string from, std::string to);
    // The server's canonical form of `path` (REALPATH): links resolved, "." and ".." gone.
    asio::awaitable<Result<std::string>> realpath(std::string path);

    // Sent now, answered later, so that many can be in flight: the reply of a READ goes
    // through `data_reply`, the one of a WRITE through `status_reply`. The handle and the data
    // are copied into the request before the first suspension; await these at once.
    asio::awaitable<Result<PendingReply>> send_read(RemoteHandle const&, std::uint64_t offset, std::uint32_t length);
    asio::awaitable<Result<PendingReply>> send_write(RemoteHandle const&, std::uint64_t offset, std::string_view data);
    // Its reply is a status, as the one of `close_handle`.
    asio::awaitable<Result<PendingReply>> send_close(RemoteHandle const&);

    struct Session;

private:
    explicit SftpClient(std::shared_ptr<Session>);
    asio::awaitable<Result<Message>> request(PacketBuilder&&);
    // A request of one string field (a path or a handle) answered by a status.
    asio::awaitable<Result<Unit>> string_request(MessageType, std::string value);
    asio::awaitable<Result<std::vector<DirectoryEntry>>> read_directory(RemoteHandle const&);

    std::shared_ptr<Session> m_session;
};

// The reply to one request sent ahead. Dropping it unanswered forgets the request: its reply
// is thrown away when it comes.
class PendingReply {
public:
    struct Slot;

    PendingReply(std::shared_ptr<SftpClient::Session>, std::uint32_t id, std::shared_ptr<Slot>);
    PendingReply(PendingReply&&) noexcept;
    PendingReply& operator=(PendingReply&&) noexcept;
    ~PendingReply();

    // Waits for the reply; fails once the request time-out has passed since it was sent.
    asio::awaitable<Result<Message>> receive();

private:
    void forget();

    std::shared_ptr<SftpClient::Session> m_session;
    std::uint32_t m_id { 0 };
    std::shared_ptr<Slot> m_slot;
};

}
