#pragma once

#include "collab/room.h"
#include "options.h"
#include "rate_limiter.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vantrel::service {

class Clock;
class CollabConnection;

enum class Admission {
    Admitted,
    TooManyConnections,
};

// The rooms and the signed-in connections, and the rules of who may send what to whom. All of
// it sits behind one mutex; sending only queues a frame on the target connection, so a frame
// is routed completely before the next one of the same connection, which keeps its order.
class Hub {
public:
    Hub(Clock const& clock, ServiceLimits const& limits);

    Admission admit(std::shared_ptr<CollabConnection> connection, std::string const& user_id, std::string const& username,
        std::string const& token_hash);
    void remove(std::string const& conn_id);
    void receive(std::string const& conn_id, nlohmann::json frame);

    // Token revocations reach the open sockets: they are closed with 4001 "token_revoked".
    void close_token(std::string const& token_hash);
    void close_user(std::string const& user_id);
    void keep_only_token(std::string const& user_id, std::string const& kept_token_hash, std::string const& new_token_hash);

    void end_expired_rooms();

private:
    struct Peer {
        std::shared_ptr<CollabConnection> connection;
        std::string user_id;
        std::string username;
        std::string token_hash;
        std::string room_code;
    };

    void create_room(Peer& peer, nlohmann::json const& frame);
    void join_room(Peer& peer, nlohmann::json const& frame);
    void leave_room(Peer& peer, std::string const& reason_if_host);
    void chat(Peer& peer, Room& room, nlohmann::json const& frame);
    void invite(Peer& peer, Room& room, nlohmann::json const& frame);
    void grant(Room& room, nlohmann::json const& frame);
    void relay(Peer& peer, Room& room, Member const& sender, nlohmann::json frame);
    void end_room(Room& room, std::string const& reason);

    void send(std::string const& conn_id, nlohmann::json const& frame);
    void send_text(std::string const& conn_id, std::shared_ptr<std::string const> const& text);
    void send_error(std::string const& conn_id, std::string_view context, std::string_view message);
    void announce_presence(Room& room);
    Room* room_of(Peer const& peer);

    Clock const& m_clock;
    ServiceLimits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Peer> m_peers;
    std::map<std::string, Room> m_rooms;
    RateLimiter m_failed_joins;
};

}
