#include "account/account_management.h"

#include "account/data_blob.h"
#include "account/data_sync.h"
#include "account/key_derivation.h"
#include "account/replies.h"
#include "account/session_store.h"
#include "account/sync_data.h"
#include "base/blocking_work.h"

namespace vantrel::account {

namespace {

constexpr std::size_t minimum_password_bytes = 8;

struct NewKey {
    std::string salt;
    std::string key_hex;
};

Result<NewKey> make_new_key(std::string password)
{
    TRY(auto salt, random_salt_hex());
    TRY(auto key, derive_key_hex(password, salt));
    return NewKey { std::move(salt), std::move(key) };
}

Json ok_reply()
{
    return Json { { "ok", true } };
}

}

asio::awaitable<Json> account_change_password(AccountState& state, ChangePasswordArgs args)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_logged_in_reply();
    if (auto blocked = co_await upload_blocked(state))
        co_return *blocked;
    if (args.new_password.size() < minimum_password_bytes)
        co_return error_reply("Password must be at least 8 characters");
    auto fresh = co_await on_blocking_pool(make_new_key, args.new_password);
    if (!fresh)
        co_return error_reply(fresh.error());
    auto payload = co_await on_blocking_pool(collect_payload, std::move(args.preferences));
    if (!payload)
        co_return error_reply(payload.error());
    auto blob = encrypt_blob(payload.value(), fresh.value().key_hex);
    if (!blob)
        co_return error_reply(blob.error());
    Json body { { "currentPassword", args.current_password }, { "newPassword", args.new_password }, { "newKdfSalt", fresh.value().salt }, { "newBlob", blob.value() } };
    ApiRequest request { "PUT", "/api/auth/password", session->token, {}, std::move(body), state.request_limits };
    auto response = co_await api_request(std::move(request));
    if (!response)
        co_return unreachable_reply(response.error());
    auto const& [status, answer] = response.value();
    if (status == 401) {
        if (is_token_revoked(answer)) {
            co_await clear_session(state);
            co_return logged_out_reply("session expired");
        }
        co_return error_reply(body_text(answer, "message").value_or("Current password is wrong"));
    }
    if (status >= 400)
        co_return error_reply(message_or_error(answer, "Request failed"));
    // The service now holds the new password and a blob under the new key. Keeping the old
    // key would make every later upload unreadable elsewhere, so an answer that does not
    // confirm the salt the blob was made with signs out instead.
    auto token = body_text(answer, "token");
    if (!token || body_text(answer, "kdfSalt") != fresh.value().salt) {
        co_await clear_session(state);
        co_return logged_out_reply(std::string(password_changed_sign_in_text));
    }
    {
        auto guard = co_await state.session_mutex.lock();
        if (state.account_session) {
            state.account_session->token = *token;
            state.account_session->kdf_salt = fresh.value().salt;
            state.account_session->enc_key_hex = fresh.value().key_hex;
            state.account_session->version += 1;
        }
    }
    if (auto hash = hash_data(payload.value()))
        co_await set_pushed_hash(state, hash.take());
    co_await persist_session(state);
    co_return ok_reply();
}

asio::awaitable<Json> account_delete_account(AccountState& state, DeleteAccountArgs args)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_logged_in_reply();
    ApiRequest request { "DELETE", "/api/auth/account", session->token, {}, Json { { "password", args.password } }, state.request_limits };
    auto response = co_await api_request(std::move(request));
    if (!response)
        co_return unreachable_reply(response.error());
    auto const& [status, answer] = response.value();
    if (status < 400) {
        co_await clear_session(state);
        co_return ok_reply();
    }
    if (status == 401) {
        // A revoked token deleted nothing: the account is still there.
        if (is_token_revoked(answer)) {
            co_await clear_session(state);
            co_return logged_out_reply(std::string(deletion_not_done_text));
        }
        co_return error_reply(body_text(answer, "message").value_or("Password is wrong"));
    }
    co_return error_reply(message_or_error(answer, "Request failed"));
}

asio::awaitable<Json> account_verify_email(AccountState& state, VerifyArgs args)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_logged_in_reply();
    ApiRequest request { "POST", "/api/auth/verify-email", session->token, {}, Json { { "code", args.code } }, state.request_limits };
    auto response = co_await api_request(std::move(request));
    if (!response)
        co_return unreachable_reply(response.error());
    auto const& [status, answer] = response.value();
    if (status == 401) {
        co_await clear_session(state);
        co_return logged_out_reply("Session expired. Please sign in again.");
    }
    if (status >= 400)
        co_return error_reply(body_text(answer, "message").value_or("Verification failed"));
    {
        auto guard = co_await state.session_mutex.lock();
        if (state.account_session)
            state.account_session->email_verified = true;
    }
    co_await persist_session(state);
    co_return ok_reply();
}

asio::awaitable<Json> account_resend_verification(AccountState& state)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_logged_in_reply();
    ApiRequest request { "POST", "/api/auth/resend-verification", session->token, {}, Json::object(), state.request_limits };
    auto response = co_await api_request(std::move(request));
    if (!response)
        co_return unreachable_reply(response.error());
    auto const& [status, answer] = response.value();
    if (status == 401) {
        co_await clear_session(state);
        co_return logged_out_reply("Session expired. Please sign in again.");
    }
    if (status >= 400)
        co_return error_reply(body_text(answer, "message").value_or("Failed to resend"));
    co_return ok_reply();
}

}
