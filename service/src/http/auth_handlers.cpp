/*
 * Opens accounts and sessions, and changes or ends them. Missing fields are refused before a
 * limiter or a password hash is touched. The client receives the raw token, while the store and
 * the hub are given only its SHA-256. Store calls and password checks run on the blocking pool,
 * new password hashes on the hashing pool, and the coroutine waits for each. When sessions end,
 * the store is changed first and the hub told afterwards.
 */
#include "blocking.h"
#include "clock.h"
#include "collab/hub.h"
#include "crypto.h"
#include "http/api.h"
#include "storage/account_store.h"

#include <chrono>

namespace vantrel::service {

using boost::asio::awaitable;

namespace {

// 30 days are 2,592,000,000 ms, more than a signed 32-bit integer holds, so sums with it need 64
// bits.
constexpr std::chrono::milliseconds token_lifetime = std::chrono::hours(24 * 30);
constexpr std::size_t min_password_bytes = 8;
constexpr std::size_t max_password_bytes = 1024;

TokenGrant grant_for(std::string const& token, Clock const& clock)
{
    return TokenGrant { sha256_hex(token), clock.now_ms() + token_lifetime.count() };
}

nlohmann::json user_json(User const& user)
{
    // A user without a name gets an explicit null, so the member is present either way.
    return {
        { "id", user.id },
        { "email", user.email },
        { "username", user.username ? nlohmann::json(*user.username) : nlohmann::json(nullptr) },
        { "emailVerified", user.email_verified },
    };
}

nlohmann::json session_json(std::string const& token, User const& user)
{
    return { { "token", token }, { "kdfSalt", user.kdf_salt }, { "user", user_json(user) } };
}

bool plausible_email(std::string const& email)
{
    // There must be exactly one '@' with something on each side, so a@b is among the shortest that
    // pass.
    auto at = email.find('@');
    if (email.size() < 3 || email.size() > 254 || at == 0 || at == std::string::npos || at + 1 == email.size())
        return false;
    if (email.find('@', at + 1) != std::string::npos)
        return false;
    // As unsigned char, the bytes of UTF-8 letters are 0x80 and up; as signed values they would be
    // negative and refused along with the control characters.
    for (unsigned char c : email) {
        if (c <= ' ' || c == 0x7f)
            return false;
    }
    return true;
}

bool valid_username(std::string const& name)
{
    if (name.size() < 3 || name.size() > 32)
        return false;
    for (unsigned char c : name) {
        // '@' is not allowed here, while an e-mail address must have one, so a user name can't
        // equal an address in the sign-in field they share.
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<ApiReply> password_rule(std::string const& password)
{
    // Both bounds are inclusive: 8 and 1024 bytes pass. An empty result means that the password
    // may be used.
    if (password.size() < min_password_bytes)
        return refusal(400, "weak_password", "Password must be at least 8 characters");
    if (password.size() > max_password_bytes)
        return refusal(400, "invalid_password", "Password is too long");
    return std::nullopt;
}

bool valid_salt_hex(std::string const& salt)
{
    // Two digits make one byte, so this allows 8 to 128 bytes. The 32 digits that registration
    // generates fit.
    if (salt.size() < 16 || salt.size() > 256 || salt.size() % 2 != 0)
        return false;
    for (unsigned char c : salt) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Checks a password of a known user, counting failures against the limiter key.
awaitable<std::optional<ApiReply>> check_password(ApiContext& context, std::string const& user_id, std::string const& password,
    std::string_view wrong_message)
{
    // An empty result means the password is right. Once the limit is reached even the right one is
    // refused, before any hash is computed.
    if (!context.password_failures.allowed(user_id))
        co_return refusal(429, "rate_limited", "Too many wrong passwords. Try again in 15 minutes.");
    auto check = [&] {
        auto user = context.store.find_user(user_id);
        // A user deleted since the token was looked up counts as a wrong password.
        return user && password_matches(user->password_hash, password);
    };
    if (co_await on_blocking_pool(context.blocking, std::move(check)))
        co_return std::nullopt;
    // Only failures are recorded, and a right password does not clear earlier ones here.
    context.password_failures.record(user_id);
    co_return refusal(401, "invalid_password", wrong_message);
}

}

awaitable<ApiReply> handle_register(ApiContext& context, ApiRequest const& request)
{
    auto email = text_member(request.body, "email");
    auto password = text_member(request.body, "password");
    if (!email)
        co_return invalid_field("email");
    if (!password)
        co_return invalid_field("password");
    User user;
    // Kept in lower case, so that A@B and a@b reach the store as the same address.
    user.email = lower_ascii(trimmed(*email));
    if (!plausible_email(user.email))
        co_return refusal(400, "invalid_email", "Enter a valid e-mail address");
    if (auto refused = password_rule(*password))
        co_return *refused;
    auto username = request.body.find("username");
    // A name that is absent, null or blank means an account without one; any other type is an
    // error.
    if (username != request.body.end() && !username->is_null()) {
        if (!username->is_string())
            co_return invalid_field("username");
        auto name = trimmed(username->get<std::string>());
        if (!name.empty()) {
            if (!valid_username(name))
                co_return refusal(400, "invalid_username", "A user name has 3 to 32 letters, digits, dots, dashes or underscores");
            user.username = name;
        }
    }
    // Taken after the field checks, so that a typing mistake does not use up the allowance, and
    // before the hash, so that a refused client can't cause that work. A taken e-mail address or
    // name does use it, since only create_user finds that out.
    if (!context.registrations.try_acquire(request.client_address))
        co_return refusal(429, "rate_limited", "Too many new accounts from your address. Try again in an hour.");
    user.id = random_hex(16);
    user.kdf_salt = random_hex(16);
    auto hash = [&] { return hash_password(*password); };
    user.password_hash = co_await on_blocking_pool(context.hashing, std::move(hash));
    // Made before the account exists, because the store takes the user, the token's grant and the
    // e-mail code in one call. The client sees the token only if that call reports neither
    // conflict.
    auto token = new_session_token();
    auto now = context.clock.now_ms();
    EmailCode code { new_email_code(), now + email_code_lifetime_ms, now };
    auto create = [&] { return context.store.create_user(user, grant_for(token, context.clock), code, now); };
    auto outcome = co_await on_blocking_pool(context.blocking, std::move(create));
    if (outcome == RegisterOutcome::EmailTaken)
        co_return refusal(409, "email_taken", "An account with this e-mail address already exists");
    if (outcome == RegisterOutcome::UsernameTaken)
        co_return refusal(409, "username_taken", "This user name is taken");
    co_return ApiReply { 200, session_json(token, user), {} };
}

awaitable<ApiReply> handle_login(ApiContext& context, ApiRequest const& request)
{
    auto identifier = text_member(request.body, "emailOrUsername");
    auto password = text_member(request.body, "password");
    if (!identifier)
        co_return invalid_field("emailOrUsername");
    if (!password)
        co_return invalid_field("password");
    // The limiter's key is trimmed and in lower case, so USER and user share one count. The store
    // is asked with the letter case as typed.
    auto name = lower_ascii(trimmed(*identifier));
    if (!context.sign_in_failures.allowed(name, request.client_address))
        co_return refusal(429, "rate_limited", "Too many sign-in attempts. Try again in 15 minutes.");
    auto check = [&]() -> std::optional<User> {
        auto found = context.store.find_by_login(trimmed(*identifier));
        // Both an unknown account and a wrong password end in an empty result, so they get the
        // same reply and both count as failures.
        if (!found) {
            spend_password_check_time(*password);
            return std::nullopt;
        }
        if (!password_matches(found->password_hash, *password))
            return std::nullopt;
        return found;
    };
    auto user = co_await on_blocking_pool(context.blocking, std::move(check));
    if (!user) {
        context.sign_in_failures.record_failure(name, request.client_address);
        co_return refusal(401, "invalid_credentials", "Wrong e-mail, user name or password");
    }
    auto token = new_session_token();
    auto add_token = [&] { context.store.add_token(user->id, grant_for(token, context.clock)); };
    co_await on_blocking_pool(context.blocking, std::move(add_token));
    co_return ApiReply { 200, session_json(token, *user), {} };
}

awaitable<ApiReply> handle_logout(ApiContext& context, Caller const& caller)
{
    auto revoke = [&] { context.store.revoke_token(caller.token_hash); };
    co_await on_blocking_pool(context.blocking, std::move(revoke));
    // The hub comes second: told first, it would close sockets while the token was still valid in
    // the store.
    context.hub.close_token(caller.token_hash);
    co_return ApiReply { 200, { { "ok", true } }, {} };
}

awaitable<ApiReply> handle_change_password(ApiContext& context, ApiRequest const& request, Caller const& caller)
{
    auto current = text_member(request.body, "currentPassword");
    auto replacement = text_member(request.body, "newPassword");
    auto salt = text_member(request.body, "newKdfSalt");
    auto blob = text_member(request.body, "newBlob");
    if (!current)
        co_return invalid_field("currentPassword");
    if (!replacement)
        co_return invalid_field("newPassword");
    if (!salt || !valid_salt_hex(*salt))
        co_return invalid_field("newKdfSalt");
    if (!blob)
        co_return invalid_field("newBlob");
    // From here on a wrong current password counts against the user. The rule for the new password
    // comes later, so that refusal reaches only someone who knows the current one.
    if (auto refused = co_await check_password(context, caller.user_id, *current, "Current password is wrong"))
        co_return *refused;
    if (auto refused = password_rule(*replacement))
        co_return *refused;
    auto hash = [&] { return hash_password(*replacement); };
    auto password_hash = co_await on_blocking_pool(context.hashing, std::move(hash));
    auto token = new_session_token();
    // Made once, outside the lambda, because the hub needs the same token hash after the store has
    // saved it. The new hash, salt and blob go to the store together with it, in one call.
    auto grant = grant_for(token, context.clock);
    auto change = [&] { return context.store.change_password(caller.user_id, password_hash, *salt, *blob, grant); };
    auto version = co_await on_blocking_pool(context.blocking, std::move(change));
    // The device that asked keeps its sockets under the new token; every other one is out.
    context.hub.keep_only_token(caller.user_id, caller.token_hash, grant.token_hash);
    co_return ApiReply { 200, { { "token", token }, { "kdfSalt", *salt }, { "version", version } }, {} };
}

awaitable<ApiReply> handle_delete_account(ApiContext& context, ApiRequest const& request, Caller const& caller)
{
    auto password = text_member(request.body, "password");
    if (!password)
        co_return invalid_field("password");
    if (auto refused = co_await check_password(context, caller.user_id, *password, "Password is wrong"))
        co_return *refused;
    auto remove = [&] { context.store.delete_user(caller.user_id); };
    co_await on_blocking_pool(context.blocking, std::move(remove));
    // The id comes from the caller, not from the store, so it still serves once the account is
    // gone.
    context.hub.close_user(caller.user_id);
    co_return ApiReply { 200, { { "ok", true } }, {} };
}

}
