#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vantrel::service {

enum class Role {
    Host,
    Guest,
};

struct Member {
    std::string conn_id;
    std::string username;
    Role role;
    bool can_write;
};

// One shared session: its host, its guests, the chat so far and the layout last announced.
struct Room {
    static constexpr std::size_t chat_history_limit = 200;

    std::string code;
    std::string kind;
    std::string title;
    std::string host_conn_id;
    std::string host_username;
    std::int64_t created_at { 0 };
    std::vector<Member> members;
    std::deque<nlohmann::json> chat;
    nlohmann::json layout;

    Member* find(std::string const& conn_id);
    nlohmann::json members_json() const;
    void remember_chat(nlohmann::json message);
};

// Six characters from an alphabet without look-alikes (no I, O, 0, 1).
std::string new_room_code();

}
