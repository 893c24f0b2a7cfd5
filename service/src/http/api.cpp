/*
 * Takes an API request to its handler through a table of method, path and access. For a route that
 * needs a signed-in user, the bearer token is first turned into a caller, and the handler runs
 * only if that succeeds. Handlers share one context, which holds the limiters itself but only
 * refers to the store, hub, clock and thread pools, so these must outlive it. The token lookup
 * runs on the blocking pool while the coroutine waits.
 */
#include "http/api.h"

#include "blocking.h"
#include "clock.h"
#include "crypto.h"
#include "storage/account_store.h"

#include <chrono>

namespace vantrel::service {

using boost::asio::awaitable;

namespace {

constexpr std::size_t password_failure_limit = 10;
// The refusal text in check_password says 15 minutes, so a change here must be made there too.
constexpr std::chrono::minutes password_failure_window { 15 };

enum class Access {
    Public,
    SignedIn,
};

struct Route {
    std::string_view method;
    std::string_view path;
    Access access;
    awaitable<ApiReply> (*handle)(ApiContext&, ApiRequest const&, Caller const&);
};

// These four adapt handlers that need no request or no caller to the one signature the table
// stores.
awaitable<ApiReply> registration(ApiContext& context, ApiRequest const& request, Caller const&) { return handle_register(context, request); }
awaitable<ApiReply> login(ApiContext& context, ApiRequest const& request, Caller const&) { return handle_login(context, request); }
awaitable<ApiReply> logout(ApiContext& context, ApiRequest const&, Caller const& caller) { return handle_logout(context, caller); }
awaitable<ApiReply> resend(ApiContext& context, ApiRequest const&, Caller const& caller) { return handle_resend_verification(context, caller); }

// A new route is closed to strangers only if it says SignedIn. Handlers of Public routes get an
// empty caller.
Route const routes[] = {
    { "POST", "/api/auth/register", Access::Public, registration },
    { "POST", "/api/auth/login", Access::Public, login },
    { "POST", "/api/auth/logout", Access::SignedIn, logout },
    { "PUT", "/api/auth/password", Access::SignedIn, handle_change_password },
    { "DELETE", "/api/auth/account", Access::SignedIn, handle_delete_account },
    { "POST", "/api/auth/verify-email", Access::SignedIn, handle_verify_email },
    { "POST", "/api/auth/resend-verification", Access::SignedIn, resend },
    { "GET", "/api/data", Access::SignedIn, handle_pull },
    { "PUT", "/api/data", Access::SignedIn, handle_push },
};

std::string bearer_token(std::string const& authorization)
{
    constexpr std::string_view scheme = "Bearer ";
    // Another scheme, one in different letter case, or nothing after it gives an empty token,
    // which authenticate refuses without asking the store.
    if (authorization.size() <= scheme.size() || !std::string_view(authorization).starts_with(scheme))
        return {};
    return trimmed(std::string_view(authorization).substr(scheme.size()));
}

}

ApiContext::ApiContext(AccountStore& store, Hub& hub, Clock& clock, boost::asio::thread_pool& blocking, boost::asio::thread_pool& hashing,
    ServiceLimits const& limits)
    : store(store)
    , hub(hub)
    , clock(clock)
    , blocking(blocking)
    , hashing(hashing)
    , password_failures(clock, password_failure_limit, password_failure_window)
    , sign_in_failures(clock, limits.sign_in_failures_per_address, limits.sign_in_failures_per_name, limits.sign_in_failure_window)
    , registrations(clock, limits.registrations_per_address, limits.registration_window)
{
}

awaitable<std::optional<Caller>> authenticate(ApiContext& context, std::string const& token)
{
    if (token.empty())
        co_return std::nullopt;
    auto token_hash = sha256_hex(token);
    auto now = context.clock.now_ms();
    // The lambda refers to locals of this coroutine, which stay alive while it is suspended.
    auto lookup = [&] { return context.store.user_of_token(token_hash, now); };
    auto user_id = co_await on_blocking_pool(context.blocking, std::move(lookup));
    if (!user_id)
        co_return std::nullopt;
    co_return Caller { *user_id, token_hash };
}

awaitable<ApiReply> handle_api(ApiContext& context, ApiRequest const& request)
{
    bool path_known = false;
    for (auto const& route : routes) {
        if (route.path != request.path)
            continue;
        path_known = true;
        if (route.method != request.method)
            continue;
        // Named, not a temporary: g++ 12 mishandles temporaries with destructors inside co_await.
        Caller nobody;
        if (route.access == Access::Public)
            co_return co_await route.handle(context, request, nobody);
        // A missing token and an unknown one get the same 401. The caller stays in this
        // coroutine's frame until the handler, which takes it by reference, has finished.
        auto token = bearer_token(request.authorization);
        auto caller = co_await authenticate(context, token);
        if (!caller)
            co_return token_revoked();
        co_return co_await route.handle(context, request, *caller);
    }
    // GET on /api/auth/login gets 405, since the path exists for POST; a path that no route has
    // gets 404.
    if (path_known)
        co_return refusal(405, "method_not_allowed", "Method not allowed");
    co_return refusal(404, "not_found", "Not found");
}

}
