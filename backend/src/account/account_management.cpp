/*
 * Changes the password, deletes the account and confirms the e-mail address with the account
 * service. Each operation needs a current session, sends its request through signed_in_request
 * while holding no lock, and returns the first failure it meets; the two e-mail operations share
 * email_request for these steps. Where an accepted answer changes the session, AccountState is
 * updated under session_mutex and then stored. The password change is also an upload: it encrypts
 * the local data under a key derived from the new password, so it obeys the same block as a push.
 */
#include "account/account_management.h"

#include "account/data_blob.h"
#include "account/data_sync.h"
#include "account/key_derivation.h"
#include "account/service_answer.h"
#include "account/session_store.h"
#include "account/sync_data.h"
#include "base/blocking_work.h"

namespace vantrel::account {

namespace {

// Compared with size(), which counts bytes: a letter that takes two bytes in UTF-8 counts as two.
constexpr std::size_t minimum_password_bytes = 8;
constexpr std::string_view email_session_expired_text = "Session expired. Please sign in again.";

// The two belong together: the salt goes to the service with the blob, while the key stays in the
// session and is put in no request here.
struct NewKey {
    std::string salt;
    std::string key_hex;
};

// Runs on the blocking pool because scrypt is deliberately slow. The salt is new on each call, so
// even an unchanged password gives a different key.
Result<NewKey> make_new_key(std::string password)
{
    TRY(auto salt, random_salt_hex());
    TRY(auto key, derive_key_hex(password, salt));
    return NewKey { std::move(salt), std::move(key) };
}

// The e-mail confirmation's requests: any 401 signs out.
asio::awaitable<AccountResult<Unit>> email_request(AccountState& state, char const* path, Json body, char const* refusal)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_signed_in();
    ApiRequest request { "POST", path, session->token, {}, std::move(body), state.request_limits };
    auto answer = co_await signed_in_request(state, std::move(request), Expiry { email_session_expired_text });
    if (auto const* failure = failure_of(answer))
        co_return *failure;
    auto const& [status, reply] = std::get<ApiResponse>(answer);
    // The service's own message wins; the caller's refusal text is used when the answer has none.
    if (status >= 400)
        co_return refused(body_text(reply, "message").value_or(refusal));
    co_return Unit {};
}

}

asio::awaitable<AccountResult<Unit>> account_change_password(AccountState& state, ChangePasswordArgs args)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_signed_in();
    // The request below replaces the service's blob, so it must not go out while that blob is one
    // this device could not decrypt.
    if (auto blocked = co_await upload_blocked(state))
        co_return *blocked;
    if (args.new_password.size() < minimum_password_bytes)
        co_return refused("Password must be at least 8 characters");
    auto fresh = co_await on_blocking_pool(make_new_key, args.new_password);
    if (!fresh)
        co_return refused(fresh.error());
    auto payload = co_await on_blocking_pool(collect_payload, std::move(args.preferences));
    if (!payload)
        co_return refused(payload.error());
    // Encrypted under the new key, not the session's, and sent in the same request as the new
    // password and salt, so that blob, salt and password change together.
    auto blob = encrypt_blob(payload.value(), fresh.value().key_hex);
    if (!blob)
        co_return refused(blob.error());
    Json body { { "currentPassword", args.current_password }, { "newPassword", args.new_password }, { "newKdfSalt", fresh.value().salt }, { "newBlob", blob.value() } };
    ApiRequest request { "PUT", "/api/auth/password", session->token, {}, std::move(body), state.request_limits };
    auto response = co_await signed_in_request(state, std::move(request), Expiry { "session expired", "Current password is wrong" });
    if (auto const* failure = failure_of(response))
        co_return *failure;
    auto const& [status, answer] = std::get<ApiResponse>(response);
    if (status >= 400)
        co_return refused(message_or_error(answer, "Request failed"));
    // The service now holds the new password and a blob under the new key. Keeping the old
    // key would make every later upload unreadable elsewhere, so an answer that does not
    // confirm the salt the blob was made with signs out instead.
    auto token = body_text(answer, "token");
    // A missing kdfSalt compares unequal to the salt as well, so it also ends in the sign-out.
    if (!token || body_text(answer, "kdfSalt") != fresh.value().salt) {
        co_await clear_session(state);
        co_return signed_out(std::string(password_changed_sign_in_text));
    }
    {
        auto guard = co_await state.session_mutex.lock();
        // Checked again because no lock was held during the request, and the session may have been
        // cleared meanwhile.
        if (state.account_session) {
            state.account_session->token = *token;
            state.account_session->kdf_salt = fresh.value().salt;
            state.account_session->enc_key_hex = fresh.value().key_hex;
            // Counts the blob just uploaded without reading a version from the answer: a session
            // at 7 goes to 8, and the next push sends 8 as its baseVersion.
            state.account_session->version += 1;
        }
    }
    // Lets the next push of the same data end as unchanged. It stands after the guarded block
    // because session_mutex and the hash's mutex must never be held together.
    if (auto hash = hash_data(payload.value()))
        co_await set_pushed_hash(state, hash.take());
    co_await persist_session(state);
    co_return Unit {};
}

asio::awaitable<AccountResult<Unit>> account_delete_account(AccountState& state, DeleteAccountArgs args)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_signed_in();
    ApiRequest request { "DELETE", "/api/auth/account", session->token, {}, Json { { "password", args.password } }, state.request_limits };
    // A revoked token deleted nothing: the account is still there.
    auto response = co_await signed_in_request(state, std::move(request), Expiry { deletion_not_done_text, "Password is wrong" });
    if (auto const* failure = failure_of(response))
        co_return *failure;
    auto const& [status, answer] = std::get<ApiResponse>(response);
    if (status >= 400)
        co_return refused(message_or_error(answer, "Request failed"));
    // Reached only when the service accepted the deletion; a wrong password or another refusal
    // returns earlier.
    co_await clear_session(state);
    co_return Unit {};
}

asio::awaitable<AccountResult<Unit>> account_verify_email(AccountState& state, VerifyArgs args)
{
    Json body { { "code", args.code } };
    auto verified = co_await email_request(state, "/api/auth/verify-email", std::move(body), "Verification failed");
    if (auto const* failure = failure_of(verified))
        co_return *failure;
    {
        auto guard = co_await state.session_mutex.lock();
        // The session may have ended during the request; then there is nothing to mark.
        if (state.account_session)
            state.account_session->email_verified = true;
    }
    co_await persist_session(state);
    co_return Unit {};
}

asio::awaitable<AccountResult<Unit>> account_resend_verification(AccountState& state)
{
    // The body is an empty JSON object, since the request carries nothing but the token.
    co_return co_await email_request(state, "/api/auth/resend-verification", Json::object(), "Failed to resend");
}

}
