/*
 * Looks up, changes and removes session entries by id, each method under the one mutex. What a
 * method takes out of the table is moved into a local declared before the lock guard. Locals are
 * destroyed in reverse order, so the mutex is free again before the destructors of shell inputs
 * and connections run. Keep that declaration order when changing a method.
 */
#include "ssh/ssh_state.h"

namespace vantrel::ssh {

void SshState::insert(std::string const& session_id, SshSession session)
{
    std::optional<SshSession> replaced;
    std::lock_guard lock(m_mutex);
    // For a known id try_emplace leaves the entry alone, so its old content can be moved out
    // before the new one is stored.
    auto [it, inserted] = m_sessions.try_emplace(session_id);
    if (!inserted)
        replaced = std::move(it->second);
    it->second = std::move(session);
    // `replaced` is released after the lock (declared before it).
}

// Copies the shared pointers, so the cells and the connection stay alive for the caller even if
// the entry is removed meanwhile. The shell input has a single owner and is not given out.
std::optional<SessionRefs> SshState::find(std::string const& session_id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end())
        return std::nullopt;
    return SessionRefs { it->second.cwd, it->second.home, it->second.handle };
}

bool SshState::replace_shell(std::string const& session_id, std::unique_ptr<ShellInput> input)
{
    std::unique_ptr<ShellInput> older;
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end()) {
        // Moves the refused input into `older`, so that it too is destroyed after the unlock.
        older = std::move(input);
        return false;
    }
    older = std::move(it->second.shell_tx);
    it->second.shell_tx = std::move(input);
    // The new input is already in place here, and both steps happen under one lock, so no other
    // sender sees the entry between shells.
    if (older)
        older->send(ShellClose {});
    return true;
}

void SshState::send_to_shell(std::string const& session_id, ShellMsg message)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(session_id);
    if (it != m_sessions.end() && it->second.shell_tx)
        it->second.shell_tx->send(std::move(message));
}

void SshState::dispose_shell(std::string const& session_id)
{
    std::unique_ptr<ShellInput> taken;
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end() || !it->second.shell_tx)
        return;
    // Leaves shell_tx null, so later input for this session is ignored and a second call returns
    // early.
    taken = std::move(it->second.shell_tx);
    taken->send(ShellClose {});
}

namespace {

// Called with the table lock held, so neither step may wait. A session without a connection just
// has its shell closed.
void end_session(SshSession& session)
{
    if (session.shell_tx)
        session.shell_tx->send(ShellClose {});
    // Handing the disconnect to the connection's loop does not wait on the network.
    if (session.handle)
        session.handle->disconnect();
}

}

void SshState::disconnect(std::string const& session_id)
{
    std::optional<SshSession> removed;
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end())
        return;
    removed = std::move(it->second);
    m_sessions.erase(it);
    end_session(*removed);
}

void SshState::disconnect_all()
{
    std::unordered_map<std::string, SshSession> removed;
    std::lock_guard lock(m_mutex);
    // Empties the table in one step; the entries live on in `removed` until the lock is released.
    removed.swap(m_sessions);
    for (auto& [id, session] : removed)
        end_session(session);
}

std::optional<std::string> SshState::cwd(std::string const& session_id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end())
        return std::nullopt;
    return it->second.cwd->get();
}

}
