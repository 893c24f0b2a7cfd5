/*
 * Finds a room's members, lists them as JSON, keeps its latest 200 chat messages and draws random
 * room codes.
 */
#include "collab/room.h"

#include "crypto.h"

namespace vantrel::service {

// The pointer is good only until members changes, since a vector may move its elements.
Member* Room::find(std::string const& conn_id)
{
    for (auto& member : members) {
        if (member.conn_id == conn_id)
            return &member;
    }
    return nullptr;
}

nlohmann::json Room::members_json() const
{
    auto list = nlohmann::json::array();
    for (auto const& member : members) {
        list.push_back({
            { "connId", member.conn_id },
            { "username", member.username },
            { "role", member.role == Role::Host ? "host" : "guest" },
            { "canWrite", member.can_write },
        });
    }
    return list;
}

void Room::remember_chat(nlohmann::json message)
{
    chat.push_back(std::move(message));
    while (chat.size() > chat_history_limit)
        chat.pop_front();
}

std::string new_room_code()
{
    // 32 symbols: every random byte maps onto one without bias.
    static constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // 256 is 8 times 32, so each symbol has exactly 8 byte values: 200 % 32 is 8, which picks J.
    auto bytes = random_bytes(6);
    std::string code;
    for (unsigned char byte : bytes)
        code.push_back(alphabet[byte % alphabet.size()]);
    return code;
}

}
