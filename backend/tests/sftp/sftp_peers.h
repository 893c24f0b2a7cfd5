#pragma once

// The SFTP servers the tests talk to: OpenSSH's sftp-server as an unprivileged user over
// pipes, and the scripted peer for replies that OpenSSH never gives.

#include "sftp/sftp_client.h"
#include "sftp/sftp_protocol.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// The requests a client sent, in order: type and first string field (path or handle).
class RequestLog {
public:
    struct Request {
        sftp::MessageType type;
        std::string first_field;
    };

    void add(Request);
    std::vector<Request> requests() const;
    std::size_t count(sftp::MessageType) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

// The user that sftp-server runs as: not root, so permissions hold. Nothing when the tests
// do not run as root and cannot switch users.
std::optional<uid_t> server_user();

// A fresh folder that the server user owns.
class ServerFolder {
public:
    ServerFolder();
    ~ServerFolder();
    ServerFolder(ServerFolder const&) = delete;
    ServerFolder& operator=(ServerFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    std::string operator/(std::string const& name) const { return (m_path / name).string(); }
    // Hands everything below the folder to the server user (after a test made files as root).
    void hand_over() const;

private:
    std::filesystem::path m_path;
};

std::shared_ptr<sftp::SftpClient> start_sftp_server(std::shared_ptr<RequestLog> log = nullptr);
std::shared_ptr<sftp::SftpClient> start_scripted_peer(std::vector<std::string> const& arguments,
    sftp::SftpClient::Options options = {}, std::shared_ptr<RequestLog> log = nullptr);
std::filesystem::path scripted_peer_path();

}
