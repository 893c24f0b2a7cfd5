/*
 * Signs the user in and out and answers questions about the current session. Login and
 * registration share one path: the request is sent, the answer checked, the data key derived from
 * the password and the service's salt, and only then is the session replaced, so a failure on the
 * way leaves the earlier session untouched. Changing the service's address is tied to being signed
 * out, and the WebSocket address is built from that address and the session's token.
 */
#include "account/sign_in.h"

#include "account/api_base.h"
#include "account/key_derivation.h"
#include "account/service_answer.h"
#include "account/session_store.h"
#include "base/blocking_work.h"

namespace vantrel::account {

namespace {

enum class SignIn {
    Login,
    Register,
};

asio::awaitable<AccountResult<SignedIn>> login_or_register(AccountState& state, SignIn kind, std::string email, std::string password, std::optional<std::string> username)
{
    ApiRequest request { "POST", kind == SignIn::Login ? "/api/auth/login" : "/api/auth/register", std::nullopt, {}, std::nullopt, state.request_limits };
    if (kind == SignIn::Login)
        request.body = Json { { "emailOrUsername", email }, { "password", password } };
    else
        request.body = Json { { "email", email }, { "password", password }, { "username", username ? Json(*username) : Json(nullptr) } };
    auto response = co_await service_request(std::move(request));
    if (auto const* failure = failure_of(response))
        co_return *failure;
    auto const& [status, body] = std::get<ApiResponse>(response);
    if (status >= 400)
        co_return refused(message_or_error(body, "Request failed (" + std::to_string(status) + ")"));
    auto token = body_text(body, "token");
    auto kdf_salt = body_text(body, "kdfSalt");
    // The const operator[] requires the member to exist, hence the contains test. A user that is
    // missing or not an object leaves user_id empty and ends in the refusal below.
    Json const user = body.is_object() && body.contains("user") ? body["user"] : Json(nullptr);
    auto user_id = body_text(user, "id");
    if (!token || !kdf_salt || !user_id)
        co_return refused("Unexpected server response");
    // With the parameters of derive_key_hex scrypt works over 128 * 8 * 16384 bytes, 16 MiB, and
    // is slow by design, so it must not run on the coroutine's own thread.
    auto key = co_await on_blocking_pool(derive_key_hex, password, *kdf_salt);
    if (!key)
        co_return refused("key derivation failed: " + key.error());
    // The service's email wins over the typed one, which at login may be a user name. The version
    // starts at 0, and emailVerified is false after a registration but unknown after a login.
    AccountSession session { *token, body_text(user, "email").value_or(email), body_text(user, "username"), *user_id, *kdf_salt, key.take(), 0,
        kind == SignIn::Register ? std::optional<bool>(false) : std::nullopt };
    // Copied out before the session is moved into the state.
    SignedIn signed_in { session.email, session.username };
    co_await replace_session(state, std::move(session));
    co_return signed_in;
}

// "+", "/" and "=" of a token in a query; the service's tokens hold nothing else to escape.
std::string escape_token(std::string_view token)
{
    // The token "a+b=" becomes "a%2Bb%3D". An unescaped plus sign is commonly read as a space in a
    // query.
    std::string out;
    for (char c : token) {
        if (c == '+')
            out += "%2B";
        else if (c == '/')
            out += "%2F";
        else if (c == '=')
            out += "%3D";
        else
            out.push_back(c);
    }
    return out;
}

void replace_first(std::string& text, std::string_view from, std::string_view to)
{
    if (auto at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
}

}

asio::awaitable<AccountResult<SignedIn>> account_login(AccountState& state, LoginArgs args)
{
    // Loading comes first, because a first load after the sign-in would put the store's copy over
    // the new session.
    co_await ensure_session_loaded(state);
    co_return co_await login_or_register(state, SignIn::Login, std::move(args.email), std::move(args.password), std::nullopt);
}

asio::awaitable<AccountResult<SignedIn>> account_register(AccountState& state, RegisterArgs args)
{
    co_await ensure_session_loaded(state);
    co_return co_await login_or_register(state, SignIn::Register, std::move(args.email), std::move(args.password), std::move(args.username));
}

asio::awaitable<Unit> account_logout(AccountState& state)
{
    auto session = co_await current_session(state);
    if (session) {
        ApiRequest request { "POST", "/api/auth/logout", session->token, {}, Json::object(), state.request_limits };
        // The service forgets the token as far as it can; signing out here never depends on it.
        (void)co_await api_request(std::move(request));
    }
    // Runs whether or not there was a session: with none, persist_session deletes the stored
    // entry.
    co_await replace_session(state, std::nullopt);
    co_return Unit {};
}

asio::awaitable<AccountStatus> account_status(AccountState& state)
{
    co_await ensure_session_loaded(state);
    // One lock covers both reads, so the user and the verified flag come from the same session.
    auto guard = co_await state.session_mutex.lock();
    AccountStatus status { std::nullopt, get_api_base(), std::nullopt };
    if (auto const& session = state.account_session) {
        status.user = SignedIn { session->email, session->username };
        status.email_verified = session->email_verified;
    }
    co_return status;
}

asio::awaitable<AccountResult<std::string>> account_set_api_base_url(AccountState& state, SetApiBaseArgs args)
{
    auto url = accepted_base_url(args.url);
    if (!url)
        co_return refused("invalid url");
    // The token was issued by the current server, so the address can change only while no session
    // exists.
    if (co_await current_session(state))
        co_return refused("log out before changing the server");
    write_api_base(*url);
    // Read back after the write, so the caller gets the address in effect rather than its own
    // argument.
    co_return get_api_base();
}

asio::awaitable<std::optional<std::string>> account_ws_url(AccountState& state)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return std::nullopt;
    std::string address = get_api_base();
    // The colon is part of the pattern, so "http:" does not match inside "https:", and each
    // address is changed by one of the two calls at most.
    replace_first(address, "https:", "wss:");
    replace_first(address, "http:", "ws:");
    co_return address + "/ws?token=" + escape_token(session->token);
}

}
