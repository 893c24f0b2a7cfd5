/*
 * Builds the JSON of failed account commands and picks single members out of a response body. The
 * refusal texts go through error_reply, so they share one shape, while logged_out_reply builds its
 * own with the extra flag. The readers test the kind of the body and of the member first, so an
 * array, a null or a member of the wrong type gives none or the fallback instead of an exception.
 */
#include "account/replies.h"

#include <limits>

namespace vantrel::account {

Json error_reply(std::string const& message)
{
    return Json { { "error", message } };
}

Json logged_out_reply(std::string const& message)
{
    return Json { { "error", message }, { "loggedOut", true } };
}

Json not_logged_in_reply()
{
    return error_reply("not logged in");
}

Json unreachable_reply(std::string const& failure)
{
    return error_reply("Cannot reach the server: " + failure);
}

std::optional<std::string> body_text(Json const& body, char const* member)
{
    if (!body.is_object())
        return std::nullopt;
    auto it = body.find(member);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::string message_or_error(Json const& body, std::string fallback)
{
    if (!body.is_object())
        return fallback;
    auto it = body.find("message");
    if (it == body.end())
        it = body.find("error");
    if (it == body.end() || !it->is_string())
        return fallback;
    return it->get<std::string>();
}

bool is_token_revoked(Json const& body)
{
    return body_text(body, "error") == "token_revoked";
}

std::optional<std::int64_t> counting_version(Json const& body)
{
    if (!body.is_object())
        return std::nullopt;
    auto it = body.find("version");
    if (it == body.end())
        return std::nullopt;
    // Tested before is_number_integer, which is also true for unsigned numbers.
    // 9223372036854775808 would turn negative in the cast, so it gives none; 7.0 is a float and
    // gives none too.
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    return std::nullopt;
}

}
