/*
 * Keeps the signed-in connections and the rooms, and routes frames between them. The public calls
 * take the one mutex; the private methods count on it being held and must not call a public one,
 * which would lock the non-recursive mutex again. receive() finds the sender, handles create, join
 * and leave, and passes on the rest only when the sender is a member of a room. A membership is
 * recorded twice, as the peer's room_code and in the room's members, and the two must change
 * together. Output goes through send_text(), which hands the text to the target connection.
 */
#include "collab/hub.h"

#include "clock.h"
#include "collab/collab_connection.h"
#include "storage/account_store.h"

#include <algorithm>
#include <array>

namespace vantrel::service {

namespace {

constexpr std::size_t failed_join_limit = 10;
constexpr std::chrono::minutes failed_join_window { 1 };
constexpr std::size_t chat_text_limit = 4000;
constexpr std::uint16_t revoked_close_code = 4001;

constexpr std::array<std::string_view, 3> share_kinds = { "terminal", "sftp", "workspace" };
// Frames only a host sends on to its guests, and the two it addresses to one guest.
constexpr std::array<std::string_view, 3> host_broadcasts = { "layout", "data", "sftp" };
constexpr std::array<std::string_view, 2> host_replies = { "snapshot", "sftp-rpc-result" };
// Frames only a guest with write access sends on to the host.
constexpr std::array<std::string_view, 3> guest_writes = { "input", "switch-kind", "sftp-rpc" };

template<std::size_t Size>
bool among(std::array<std::string_view, Size> const& names, std::string const& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Works on bytes as unsigned char: 'k' (107) becomes 'K' (75), while the bytes of multi-byte UTF-8
// letters, all above 127, pass unchanged.
std::string upper_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

// A missing member, a non-string and pure whitespace all give the empty string, so callers test
// one case. For "  ab c " begin is 2 and end is 5, which cuts out four characters, "ab c".
std::string trimmed_text(nlohmann::json const& frame, char const* name)
{
    auto found = frame.find(name);
    if (found == frame.end() || !found->is_string())
        return {};
    auto const& text = found->get_ref<std::string const&>();
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}

Hub::Hub(Clock const& clock, ServiceLimits const& limits)
    : m_clock(clock)
    , m_limits(limits)
    , m_failed_joins(clock, failed_join_limit, failed_join_window)
{
}

Admission Hub::admit(std::shared_ptr<CollabConnection> connection, std::string const& user_id, std::string const& username,
    std::string const& token_hash)
{
    std::lock_guard lock(m_mutex);
    auto open = std::count_if(m_peers.begin(), m_peers.end(), [&](auto const& entry) { return entry.second.user_id == user_id; });
    // The new connection is not in the count yet: with a limit of 5, the sixth is refused.
    if (static_cast<std::size_t>(open) >= m_limits.connections_per_account)
        return Admission::TooManyConnections;
    auto conn_id = connection->id();
    m_peers.emplace(conn_id, Peer { std::move(connection), user_id, username, token_hash, {} });
    send(conn_id, { { "type", "ready" }, { "username", username }, { "connId", conn_id } });
    return Admission::Admitted;
}

void Hub::remove(std::string const& conn_id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_peers.find(conn_id);
    if (found == m_peers.end())
        return;
    // Must come before the erase, because leave_room() uses the peer and its connection's id.
    leave_room(found->second, "host_disconnected");
    m_peers.erase(found);
}

void Hub::receive(std::string const& conn_id, nlohmann::json frame)
{
    std::lock_guard lock(m_mutex);
    auto found = m_peers.find(conn_id);
    if (found == m_peers.end())
        return;
    auto& peer = found->second;
    auto type_member = frame.find("type");
    if (type_member == frame.end() || !type_member->is_string())
        return;
    auto type = type_member->get<std::string>();

    if (type == "create")
        return create_room(peer, frame);
    if (type == "join")
        return join_room(peer, frame);
    if (type == "leave")
        return leave_room(peer, "host_left");

    auto* room = room_of(peer);
    if (!room)
        return;
    auto* sender = room->find(conn_id);
    if (!sender)
        return;
    if (type == "chat")
        return chat(peer, *room, frame);
    if (type == "invite" && sender->role == Role::Host)
        return invite(peer, *room, frame);
    if (type == "grant" && sender->role == Role::Host)
        return grant(*room, frame);
    // An invite or grant from a guest also ends up here and is dropped, since relay() routes
    // neither type.
    relay(peer, *room, *sender, std::move(frame));
}

Room* Hub::room_of(Peer const& peer)
{
    if (peer.room_code.empty())
        return nullptr;
    auto found = m_rooms.find(peer.room_code);
    return found == m_rooms.end() ? nullptr : &found->second;
}

void Hub::create_room(Peer& peer, nlohmann::json const& frame)
{
    auto kind = trimmed_text(frame, "kind");
    if (!among(share_kinds, kind))
        return send_error(peer.connection->id(), "create", "Unknown kind of share");
    // Done only after the kind has been checked, so a bad request leaves the peer in its present
    // room. A peer is in one room at a time, and a host who creates another ends the first.
    leave_room(peer, "host_left");
    std::string code;
    do
        code = new_room_code();
    while (m_rooms.contains(code));
    auto title = frame.contains("title") && frame["title"].is_string() ? frame["title"].get<std::string>() : std::string();
    auto const& conn_id = peer.connection->id();
    // Members and chat start empty, and the layout is JSON null until the host sends one. The host
    // is also stored as a member, so that broadcasts and members_json() include it.
    Room room { code, kind, title, conn_id, peer.username, m_clock.now_ms(), {}, {}, nullptr };
    room.members.push_back(Member { conn_id, peer.username, Role::Host, true });
    m_rooms.emplace(code, std::move(room));
    peer.room_code = code;
    send(conn_id, { { "type", "created" }, { "code", code }, { "kind", kind }, { "title", title } });
}

void Hub::join_room(Peer& peer, nlohmann::json const& frame)
{
    auto const& conn_id = peer.connection->id();
    auto code = upper_ascii(trimmed_text(frame, "code"));
    // Checked before the lookup, so during the block even a right code is refused. The count is
    // kept per account, so its connections share one allowance.
    if (!m_failed_joins.allowed(peer.user_id))
        return send_error(conn_id, "join", "Too many wrong codes. Wait a minute and try again.");
    auto found = m_rooms.find(code);
    if (found == m_rooms.end()) {
        m_failed_joins.record(peer.user_id);
        return send_error(conn_id, "join", "Session not found or ended");
    }
    // Leaving another room may erase it, but found stays valid because it points to a different
    // entry. Joining the present room again skips this, so a host does not end its own session,
    // and the test below keeps the member's role and write access.
    if (peer.room_code != code)
        leave_room(peer, "host_left");
    auto& room = found->second;
    if (!room.find(conn_id))
        room.members.push_back(Member { conn_id, peer.username, Role::Guest, false });
    peer.room_code = code;
    auto chat = nlohmann::json::array();
    for (auto const& message : room.chat)
        chat.push_back(message);
    send(conn_id, {
                      { "type", "joined" },
                      { "code", room.code },
                      { "kind", room.kind },
                      { "title", room.title },
                      { "host", room.host_username },
                      { "members", room.members_json() },
                      { "chat", std::move(chat) },
                      { "layout", room.layout },
                  });
    announce_presence(room);
    // A snapshot frame sent back with this forConnId is routed by relay() to that guest alone.
    send(room.host_conn_id, { { "type", "request-snapshot" }, { "forConnId", conn_id } });
}

void Hub::leave_room(Peer& peer, std::string const& reason_if_host)
{
    auto* room = room_of(peer);
    peer.room_code.clear();
    if (!room)
        return;
    auto const& conn_id = peer.connection->id();
    if (room->host_conn_id == conn_id)
        return end_room(*room, reason_if_host);
    std::erase_if(room->members, [&](Member const& member) { return member.conn_id == conn_id; });
    announce_presence(*room);
}

// Destroys the room, so callers must not touch their reference afterwards. The members'
// connections stay open and can join another room.
void Hub::end_room(Room& room, std::string const& reason)
{
    auto closed = std::make_shared<std::string const>(nlohmann::json { { "type", "room-closed" }, { "reason", reason } }.dump());
    for (auto const& member : room.members) {
        auto peer = m_peers.find(member.conn_id);
        if (peer == m_peers.end())
            continue;
        // A host who left or disconnected caused the end itself; only an expired session is news
        // to it.
        if (member.conn_id != room.host_conn_id || reason == "session_expired")
            send_text(member.conn_id, closed);
        peer->second.room_code.clear();
    }
    m_rooms.erase(room.code);
}

void Hub::chat(Peer& peer, Room& room, nlohmann::json const& frame)
{
    auto text = trimmed_text(frame, "text");
    if (text.empty())
        return;
    // Counts bytes after trimming, not characters: 4000 ASCII letters pass, but 2001 two-byte
    // letters (4002 bytes) do not.
    if (text.size() > chat_text_limit)
        return send_error(peer.connection->id(), "chat", "Message too long");
    nlohmann::json message { { "type", "chat" }, { "from", peer.username }, { "text", text }, { "ts", m_clock.now_ms() } };
    auto reply_to = frame.find("replyTo");
    if (reply_to != frame.end() && reply_to->is_object()) {
        auto from = reply_to->find("from");
        auto quoted = reply_to->find("text");
        // Only these two strings are copied, so other members of the client's quote do not reach
        // the room.
        if (from != reply_to->end() && from->is_string() && quoted != reply_to->end() && quoted->is_string())
            message["replyTo"] = { { "from", *from }, { "text", *quoted } };
    }
    // Serialized before the message is moved into the history; the members, the sender included,
    // share this one string.
    auto text_frame = std::make_shared<std::string const>(message.dump());
    room.remember_chat(std::move(message));
    for (auto const& member : room.members)
        send_text(member.conn_id, text_frame);
}

void Hub::invite(Peer& peer, Room& room, nlohmann::json const& frame)
{
    auto name = trimmed_text(frame, "username");
    auto wanted = lower_ascii(name);
    nlohmann::json invitation { { "type", "invite" }, { "code", room.code }, { "kind", room.kind }, { "title", room.title }, { "from", peer.username } };
    bool reached = false;
    for (auto const& [conn_id, other] : m_peers) {
        // Skips the inviter's whole account, so inviting oneself reports no such user. Anyone else
        // who matches is told on each open connection, but enters the room only by joining with
        // the code.
        if (other.user_id == peer.user_id || lower_ascii(other.username) != wanted)
            continue;
        send(conn_id, invitation);
        reached = true;
    }
    if (!reached)
        send_error(peer.connection->id(), "invite", "No signed-in user named " + name);
}

void Hub::grant(Room& room, nlohmann::json const& frame)
{
    auto target = frame.find("connId");
    auto can_write = frame.find("canWrite");
    if (target == frame.end() || !target->is_string() || can_write == frame.end() || !can_write->is_boolean())
        return;
    auto* member = room.find(target->get<std::string>());
    if (!member || member->role != Role::Guest)
        return;
    member->can_write = can_write->get<bool>();
    send(member->conn_id, { { "type", "write-changed" }, { "canWrite", member->can_write } });
    announce_presence(room);
}

// Picks one of three routes by type: broadcasts to the other members, host replies to the guest
// named in forConnId, and guest writes to the host. An unknown type or a sender in the wrong role
// gets no answer; only an sftp-rpc refused for lack of write access does.
void Hub::relay(Peer& peer, Room& room, Member const& sender, nlohmann::json frame)
{
    auto type = frame["type"].get<std::string>();
    bool host = sender.role == Role::Host;
    // Whatever a client put in `from`, it names the sending connection.
    frame["from"] = sender.conn_id;

    // A guest's address change moves the host's browser pane: a write like typing.
    bool broadcast = type == "browser-url" ? (host || sender.can_write) : (host && among(host_broadcasts, type));
    if (broadcast) {
        // Kept for guests who join later, as join_room() sends it to them. A layout without a
        // payload resets it to null.
        if (type == "layout")
            room.layout = frame.contains("payload") ? frame["payload"] : nlohmann::json(nullptr);
        auto text = std::make_shared<std::string const>(frame.dump());
        for (auto const& member : room.members) {
            if (member.conn_id != sender.conn_id)
                send_text(member.conn_id, text);
        }
        return;
    }
    if (among(host_replies, type)) {
        auto target = frame.find("forConnId");
        if (!host || target == frame.end() || !target->is_string())
            return;
        auto* guest = room.find(target->get<std::string>());
        if (guest && guest->role == Role::Guest)
            send(guest->conn_id, frame);
        return;
    }
    if (among(guest_writes, type)) {
        if (host)
            return;
        if (sender.can_write)
            return send(room.host_conn_id, frame);
        // A relayed SFTP request would otherwise wait for its time-out.
        if (type == "sftp-rpc" && frame.contains("reqId"))
            send(peer.connection->id(), { { "type", "sftp-rpc-result" }, { "forConnId", sender.conn_id }, { "reqId", frame["reqId"] }, { "error", "Not permitted" } });
    }
}

void Hub::announce_presence(Room& room)
{
    auto text = std::make_shared<std::string const>(nlohmann::json { { "type", "presence" }, { "members", room.members_json() } }.dump());
    for (auto const& member : room.members)
        send_text(member.conn_id, text);
}

void Hub::send(std::string const& conn_id, nlohmann::json const& frame)
{
    send_text(conn_id, std::make_shared<std::string const>(frame.dump()));
}

void Hub::send_text(std::string const& conn_id, std::shared_ptr<std::string const> const& text)
{
    auto found = m_peers.find(conn_id);
    // A target that has gone is skipped. The connection's send() only posts, so holding the mutex
    // here does not wait on the network.
    if (found != m_peers.end())
        found->second.connection->send(text);
}

void Hub::send_error(std::string const& conn_id, std::string_view context, std::string_view message)
{
    send(conn_id, { { "type", "error" }, { "context", context }, { "message", message } });
}

// The connection's close() only posts, so m_peers does not change during the loop; a closed peer
// is removed later, when its serve() ends and calls remove().
void Hub::close_token(std::string const& token_hash)
{
    std::lock_guard lock(m_mutex);
    for (auto& [conn_id, peer] : m_peers) {
        if (peer.token_hash == token_hash)
            peer.connection->close(revoked_close_code, "token_revoked");
    }
}

void Hub::close_user(std::string const& user_id)
{
    std::lock_guard lock(m_mutex);
    for (auto& [conn_id, peer] : m_peers) {
        if (peer.user_id == user_id)
            peer.connection->close(revoked_close_code, "token_revoked");
    }
}

void Hub::keep_only_token(std::string const& user_id, std::string const& kept_token_hash, std::string const& new_token_hash)
{
    std::lock_guard lock(m_mutex);
    for (auto& [conn_id, peer] : m_peers) {
        if (peer.user_id != user_id)
            continue;
        // The kept connections take over the new hash, so that a later close_token() with it still
        // finds them.
        if (peer.token_hash == kept_token_hash)
            peer.token_hash = new_token_hash;
        else
            peer.connection->close(revoked_close_code, "token_revoked");
    }
}

void Hub::end_expired_rooms()
{
    std::lock_guard lock(m_mutex);
    auto now = m_clock.now_ms();
    // Codes are collected first because end_room() erases from m_rooms, which would invalidate the
    // iterator of a loop still running over it.
    std::vector<std::string> expired;
    for (auto const& [code, room] : m_rooms) {
        if (now - room.created_at >= m_limits.room_lifetime.count())
            expired.push_back(code);
    }
    for (auto const& code : expired)
        end_room(m_rooms.at(code), "session_expired");
}

}
