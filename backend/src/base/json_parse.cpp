#include "base/json_parse.h"

#include <set>
#include <vector>

namespace vantrel {

namespace {

// Ends the parse from inside the parser's callback.
struct TooDeep { };

}

Result<nlohmann::json> parse_bounded_json(std::string_view text, DuplicateKeySink const& on_duplicate)
{
    using Event = nlohmann::json::parse_event_t;
    // One set of seen keys per open object; `top_key` is the top-level key being parsed.
    std::vector<std::set<std::string, std::less<>>> seen;
    std::string top_key;
    auto callback = [&](int depth, Event event, nlohmann::json& parsed) {
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            // `depth` counts the containers around this one.
            if (depth >= max_json_nesting)
                throw TooDeep {};
            if (event == Event::object_start && on_duplicate)
                seen.emplace_back();
            break;
        case Event::object_end:
            if (on_duplicate)
                seen.pop_back();
            break;
        case Event::key: {
            if (!on_duplicate)
                break;
            auto const& key = parsed.get_ref<std::string const&>();
            if (depth == 1)
                top_key = key;
            if (!seen.back().insert(key).second)
                on_duplicate(DuplicateKey { top_key, key });
            break;
        }
        default:
            break;
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text, callback);
    } catch (TooDeep const&) {
        return fail("nested deeper than " + std::to_string(max_json_nesting) + " levels");
    } catch (nlohmann::json::exception const& error) {
        // Parse errors, and numbers too large for a double (out_of_range).
        return fail(error.what());
    }
}

}
