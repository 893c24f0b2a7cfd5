#include "ipc/payload.h"

#include <set>
#include <vector>

namespace vantrel::ipc {

Payload parse_call_payload(std::string_view text)
{
    if (text.empty())
        return { Json::object(), {} };
    DuplicateFields duplicates;
    // One set of seen keys per open object; `top_key` is the payload key being parsed.
    std::vector<std::set<std::string>> seen;
    std::string top_key;
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // `depth` counts the containers around this one.
            if (depth >= max_json_nesting)
                throw DecodeError("malformed message: nested deeper than " + std::to_string(max_json_nesting) + " levels");
            if (event == Json::parse_event_t::object_start)
                seen.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            seen.pop_back();
            break;
        case Json::parse_event_t::key: {
            auto key = parsed.get<std::string>();
            if (depth == 1)
                top_key = key;
            if (!seen.back().insert(key).second)
                duplicates.emplace(top_key, "duplicate field `" + key + "`");
            break;
        }
        default:
            break;
        }
        return true;
    };
    try {
        Json value = Json::parse(text, callback);
        return { std::move(value), std::move(duplicates) };
    } catch (Json::exception const& error) {
        // Parse errors, and numbers too large for a double (out_of_range).
        throw DecodeError(std::string("malformed message: ") + error.what());
    }
}

Json parse_payload(std::string_view text)
{
    auto payload = parse_call_payload(text);
    if (!payload.duplicates.empty())
        throw DecodeError(payload.duplicates.begin()->second);
    return std::move(payload.value);
}

}
