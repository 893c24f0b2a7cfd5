/*
 * Builds the JSON refusals that the handlers answer with, and reads and trims the text fields they
 * are sent.
 */
#include "http/api_reply.h"

namespace vantrel::service {

ApiReply refusal(unsigned status, std::string_view error, std::string_view message)
{
    return ApiReply { status, nlohmann::json { { "error", error }, { "message", message } }, {} };
}

ApiReply token_revoked()
{
    return refusal(401, "token_revoked", "Session expired");
}

ApiReply invalid_field(std::string_view name)
{
    return refusal(400, "invalid_request", "Missing or invalid field: " + std::string(name));
}

std::optional<std::string> text_member(nlohmann::json const& body, std::string_view name)
{
    // A missing member and one of another type look the same to the caller, while an empty string
    // is returned as a value.
    auto found = body.find(name);
    if (found == body.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::string trimmed(std::string_view text)
{
    // Text made only of these blanks comes back empty.
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

}
