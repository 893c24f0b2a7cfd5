#pragma once

#include "http/api_reply.h"
#include "http/sign_in_limiter.h"
#include "options.h"
#include "rate_limiter.h"

#include "awaitable.h"
#include <boost/asio/thread_pool.hpp>

namespace vantrel::service {

class AccountStore;
class Clock;
class Hub;

// What the HTTP handlers share.
struct ApiContext {
    ApiContext(AccountStore& store, Hub& hub, Clock& clock, boost::asio::thread_pool& blocking, boost::asio::thread_pool& hashing,
        ServiceLimits const& limits);

    AccountStore& store;
    Hub& hub;
    Clock& clock;
    boost::asio::thread_pool& blocking;
    // New password hashes (registration, password change); sign-ins check theirs on `blocking`.
    boost::asio::thread_pool& hashing;
    // Failed password checks of a signed-in user (password change, deletion).
    RateLimiter password_failures;
    SignInLimiter sign_in_failures;
    // Registrations per client address.
    RateLimiter registrations;
};

// The signed-in caller of an authenticated request.
struct Caller {
    std::string user_id;
    std::string token_hash;
};

boost::asio::awaitable<ApiReply> handle_api(ApiContext& context, ApiRequest const& request);

boost::asio::awaitable<ApiReply> handle_register(ApiContext& context, ApiRequest const& request);
boost::asio::awaitable<ApiReply> handle_login(ApiContext& context, ApiRequest const& request);
boost::asio::awaitable<ApiReply> handle_logout(ApiContext& context, Caller const& caller);
boost::asio::awaitable<ApiReply> handle_change_password(ApiContext& context, ApiRequest const& request, Caller const& caller);
boost::asio::awaitable<ApiReply> handle_delete_account(ApiContext& context, ApiRequest const& request, Caller const& caller);
boost::asio::awaitable<ApiReply> handle_pull(ApiContext& context, ApiRequest const& request, Caller const& caller);
boost::asio::awaitable<ApiReply> handle_push(ApiContext& context, ApiRequest const& request, Caller const& caller);
boost::asio::awaitable<ApiReply> handle_verify_email(ApiContext& context, ApiRequest const& request, Caller const& caller);
boost::asio::awaitable<ApiReply> handle_resend_verification(ApiContext& context, Caller const& caller);

// The caller of a bearer token that exists and has not expired.
boost::asio::awaitable<std::optional<Caller>> authenticate(ApiContext& context, std::string const& token);

}
