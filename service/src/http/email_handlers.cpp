/*
 * Confirms a user's e-mail address with a short code and issues a new code on request. The
 * handlers supply the time and turn results into replies, while the store judges the code, its
 * expiry, the attempts and the waiting time.
 */
#include "blocking.h"
#include "clock.h"
#include "crypto.h"
#include "http/api.h"
#include "storage/account_store.h"

#include <chrono>

namespace vantrel::service {

using boost::asio::awaitable;

namespace {

// Passed to the store as 60,000 ms. The refusal below says a minute, so change both together.
constexpr std::chrono::milliseconds resend_interval = std::chrono::minutes(1);

}

awaitable<ApiReply> handle_verify_email(ApiContext& context, ApiRequest const& request, Caller const& caller)
{
    auto code = text_member(request.body, "code");
    if (!code)
        co_return invalid_field("code");
    auto now = context.clock.now_ms();
    auto entered = trimmed(*code);
    auto check_code = [&] { return context.store.check_email_code(caller.user_id, entered, now); };
    auto check = co_await on_blocking_pool(context.blocking, std::move(check_code));
    switch (check) {
    case CodeCheck::Verified:
    // An address verified earlier counts as success, so a repeated request gets the same answer.
    case CodeCheck::AlreadyVerified:
        co_return ApiReply { 200, { { "ok", true }, { "emailVerified", true } }, {} };
    case CodeCheck::NoCode:
        co_return refusal(400, "no_code", "No code is waiting. Ask for a new one.");
    case CodeCheck::Expired:
        co_return refusal(400, "code_expired", "This code has expired. Ask for a new one.");
    case CodeCheck::TooManyAttempts:
        co_return refusal(429, "too_many_attempts", "Too many wrong codes. Ask for a new one.");
    // With no default case, compilers that warn about switches can point out a result added later.
    // Until it has its own case it would be answered as a wrong code.
    case CodeCheck::Wrong:
        break;
    }
    co_return refusal(400, "invalid_code", "Wrong code");
}

awaitable<ApiReply> handle_resend_verification(ApiContext& context, Caller const& caller)
{
    auto now = context.clock.now_ms();
    // Drawn before it is known whether a renewal is allowed, since the store gets the code and the
    // interval in one call and decides there.
    EmailCode code { new_email_code(), now + email_code_lifetime_ms, now };
    auto renew = [&] { return context.store.renew_email_code(caller.user_id, code, resend_interval.count()); };
    auto renewal = co_await on_blocking_pool(context.blocking, std::move(renew));
    if (renewal == CodeRenewal::AlreadyVerified)
        co_return refusal(400, "already_verified", "Your e-mail address is already verified");
    if (renewal == CodeRenewal::TooSoon)
        co_return refusal(429, "rate_limited", "Wait a minute before asking for another code");
    co_return ApiReply { 200, { { "ok", true } }, {} };
}

}
