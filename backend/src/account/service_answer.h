#pragma once

// The service's answers: the one place where a missing answer or a 401 becomes an account
// failure, and the texts picked from a refusal's body.

#include "account/account_failure.h"
#include "account/account_state.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::account {

// What a 401 to a signed-in request means for the operation.
struct Expiry {
    // The text the user is signed out with.
    std::string_view signed_out_text;
    // When set, only a revoked token signs out; any other 401 is a wrong password: the
    // body's `message`, else this text, and the session stays.
    std::optional<std::string_view> wrong_password_text {};
};

// The answer to a request, any status; no answer is `Unreachable`.
asio::awaitable<AccountResult<ApiResponse>> service_request(ApiRequest request);

// The answer to a request made with the session's token, any status but 401; a 401 is
// handled as `expiry` says (signing out clears the session).
asio::awaitable<AccountResult<ApiResponse>> signed_in_request(AccountState&, ApiRequest request, Expiry expiry);

// The body's member when the body is an object and the member is a text.
std::optional<std::string> body_text(Json const& body, char const* member);
// `message` when the body has that member, else `error`; the found member when it is a text,
// else the fallback (a `message` that is not a text does not fall through to `error`).
std::string message_or_error(Json const& body, std::string fallback);
// The body's `version` when the body is an object and it is a signed 64-bit integer.
std::optional<std::int64_t> counting_version(Json const& body);

}
