/*
 * Turns the outcome of a service call into an account result. service_request only maps a missing
 * answer to a failure; signed_in_request builds on it and settles a 401, so its callers handle the
 * remaining statuses themselves. The body readers below give none or a fallback when a body does
 * not have the expected form.
 */
#include "account/service_answer.h"

#include "account/session_store.h"

#include <limits>

namespace vantrel::account {

asio::awaitable<AccountResult<ApiResponse>> service_request(ApiRequest request)
{
    auto response = co_await api_request(std::move(request));
    if (!response)
        co_return AccountFailure { AccountFailureKind::Unreachable, response.error() };
    co_return response.take();
}

// The views in expiry are read after the request has been awaited, so the texts they point to must
// outlive the whole operation.
asio::awaitable<AccountResult<ApiResponse>> signed_in_request(AccountState& state, ApiRequest request, Expiry expiry)
{
    auto answer = co_await service_request(std::move(request));
    auto* response = std::get_if<ApiResponse>(&answer);
    // A failure and every status but 401 go back unchanged; a 500 is still an answer here, not a
    // failure.
    if (!response || response->status != 401)
        co_return answer;
    bool const revoked = body_text(response->body, "error") == "token_revoked";
    if (expiry.wrong_password_text && !revoked)
        co_return refused(body_text(response->body, "message").value_or(std::string(*expiry.wrong_password_text)));
    // Awaited before the failure is returned, so the caller finds the session already gone when it
    // learns of the sign-out.
    co_await clear_session(state);
    co_return signed_out(std::string(expiry.signed_out_text));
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

std::optional<std::int64_t> counting_version(Json const& body)
{
    if (!body.is_object())
        return std::nullopt;
    auto it = body.find("version");
    if (it == body.end())
        return std::nullopt;
    // Unsigned values are checked before the cast: 9223372036854775807 passes, one more gives none
    // instead of a negative version.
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
