#pragma once

// The SFTP sessions of the application by `sessionId`. One async mutex guards the map; it is
// held only to look an entry up, to insert one, and to remove one together with closing it.

#include "base/result.h"
#include "base/async_mutex.h"
#include "sftp/sftp_client.h"
#include "ssh/connection.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace vantrel::sftp {

struct SftpSessionEntry {
    // None: the session works on the local file system.
    std::shared_ptr<SftpClient> client;
    // Present only when the session made its own connection; never without a client.
    std::shared_ptr<ssh::Connection> connection;
    // The connection the client runs on, owned or not, for further channels.
    std::weak_ptr<ssh::Connection> carrier;
};

enum class SessionEnding {
    // Closes the SFTP client; an owned connection is dropped without a disconnect message.
    Detach,
    // Closes the SFTP client and sends the disconnect message on an owned connection.
    Disconnect,
};

class SftpState {
public:
    // A copy of the entry (shared references), or nothing.
    asio::awaitable<std::optional<SftpSessionEntry>> find(std::string const& session_id);

    // Inserts the entry, replacing and releasing at once whatever stood under the id.
    asio::awaitable<void> insert(std::string session_id, SftpSessionEntry entry);

    // Removes the entry and, still holding the map, closes it as `ending` says.
    asio::awaitable<void> end_session(std::string const& session_id, SessionEnding ending);

    // Ends every session as `end_session` with `SessionEnding::Disconnect`: the application
    // is ending.
    asio::awaitable<void> end_all();

private:
    AsyncMutex m_mutex;
    std::unordered_map<std::string, SftpSessionEntry> m_sessions;
};

inline constexpr char const* not_connected_text = "SFTP not connected";

// The first step of every file command and transfer: the session's client, or null for a
// local session; "SFTP not connected" without an entry.
asio::awaitable<Result<std::shared_ptr<SftpClient>>> get_sftp_session(SftpState&, std::string const& session_id);
// The same step for a transfer that may open further channels: the whole entry.
asio::awaitable<Result<SftpSessionEntry>> get_sftp_entry(SftpState&, std::string const& session_id);

}
