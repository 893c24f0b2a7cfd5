#pragma once

// The replies of the account commands: {"ok": true, ...} or {"error": text}, with
// "loggedOut": true when the failure signed the user out; and the texts picked from a
// refusal's body.

#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::account {

Json error_reply(std::string const& message);
Json logged_out_reply(std::string const& message);
Json not_logged_in_reply();
Json unreachable_reply(std::string const& failure);

// The body's member when the body is an object and the member is a text.
std::optional<std::string> body_text(Json const& body, char const* member);
// `message` when the body has that member, else `error`; the found member when it is a text,
// else the fallback (a `message` that is not a text does not fall through to `error`).
std::string message_or_error(Json const& body, std::string fallback);
bool is_token_revoked(Json const& body);
// The body's `version` when the body is an object and it is a signed 64-bit integer.
std::optional<std::int64_t> counting_version(Json const& body);

}
