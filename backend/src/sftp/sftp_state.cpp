/*
 * Keeps the session map behind an async mutex and hands out entries as copies whose shared
 * pointers outlive the lock. Ending a session takes its entry out of the map first, then closes
 * the client and, if asked, disconnects an owned connection.
 */
#include "sftp/sftp_state.h"

namespace vantrel::sftp {

asio::awaitable<std::optional<SftpSessionEntry>> SftpState::find(std::string const& session_id)
{
    auto guard = co_await m_mutex.lock();
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end())
        co_return std::nullopt;
    co_return it->second;
}

asio::awaitable<void> SftpState::insert(std::string session_id, SftpSessionEntry entry)
{
    // Declared outside the locked block so that the old entry's references are released after the
    // mutex is, keeping any destructor work out of the lock.
    SftpSessionEntry replaced;
    {
        auto guard = co_await m_mutex.lock();
        auto& slot = m_sessions[std::move(session_id)];
        replaced = std::exchange(slot, std::move(entry));
    }
}

namespace {

asio::awaitable<void> close_entry(SftpSessionEntry& entry, SessionEnding ending)
{
    if (!entry.client)
        co_return;
    // The client goes first, while the connection carrying its channel is still up.
    co_await entry.client->close();
    if (entry.connection && ending == SessionEnding::Disconnect)
        entry.connection->disconnect();
}

}

asio::awaitable<void> SftpState::end_session(std::string const& session_id, SessionEnding ending)
{
    auto guard = co_await m_mutex.lock();
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end())
        co_return;
    // Moved out before the erase, which invalidates the iterator; the guard still spans the close,
    // so a concurrent find waits for it.
    auto entry = std::move(it->second);
    m_sessions.erase(it);
    co_await close_entry(entry, ending);
}

asio::awaitable<void> SftpState::end_all()
{
    auto guard = co_await m_mutex.lock();
    auto sessions = std::move(m_sessions);
    // A moved-from map has an unspecified state, so it is emptied explicitly.
    m_sessions.clear();
    for (auto& [id, entry] : sessions)
        co_await close_entry(entry, SessionEnding::Disconnect);
}

asio::awaitable<Result<SftpSessionEntry>> get_sftp_entry(SftpState& state, std::string const& session_id)
{
    auto entry = co_await state.find(session_id);
    if (!entry)
        co_return fail(not_connected_text);
    co_return std::move(*entry);
}

asio::awaitable<Result<std::shared_ptr<SftpClient>>> get_sftp_session(SftpState& state, std::string const& session_id)
{
    CO_TRY(auto entry, co_await get_sftp_entry(state, session_id));
    co_return std::move(entry.client);
}

}
