#include "account/data_sync.h"

#include "account/data_blob.h"
#include "account/replies.h"
#include "account/session_store.h"
#include "account/sync_data.h"
#include "base/blocking_work.h"

namespace vantrel::account {

namespace {

// A blob decrypted and of the payload's shape.
Result<Json> open_payload(std::string blob, std::string key_hex)
{
    TRY(auto payload, decrypt_blob(blob, key_hex));
    TRY_OK(check_payload_shape(payload));
    return payload;
}

asio::awaitable<void> set_blob_unreadable(AccountState& state, bool unreadable)
{
    auto guard = co_await state.session_mutex.lock();
    state.server_blob_unreadable = unreadable;
}

// A pull's or push's success: the version taken, stored with the session.
asio::awaitable<void> store_version(AccountState& state, std::int64_t version)
{
    {
        auto guard = co_await state.session_mutex.lock();
        if (state.account_session)
            state.account_session->version = version;
        state.server_blob_unreadable = false;
    }
    co_await persist_session(state);
}

std::string failure_text(Json const& body, char const* what, std::uint16_t status)
{
    return body_text(body, "error").value_or(std::string(what) + " failed (" + std::to_string(status) + ")");
}

std::optional<std::string> blob_of(Json const& body)
{
    auto blob = body_text(body, "blob");
    if (!blob || blob->empty())
        return std::nullopt;
    return blob;
}

ApiRequest push_request(AccountState& state, AccountSession const& session, std::string const& blob, std::int64_t base_version)
{
    return ApiRequest { "PUT", "/api/data", session.token, {}, Json { { "blob", blob }, { "baseVersion", base_version } }, state.request_limits };
}

// After a version conflict: the service's copy merged with the local payload, applied here,
// and uploaded against the service's version. A reply ends the push; otherwise the answer to
// the second upload and the merged payload go on.
struct Retried {
    std::optional<Json> reply;
    ApiResponse response;
    Json payload;
};

asio::awaitable<Retried> merge_and_retry(AccountState& state, AccountSession const& session, Json local)
{
    ApiRequest fetch { "GET", "/api/data", session.token, {}, std::nullopt, state.request_limits };
    auto fetched = co_await api_request(std::move(fetch));
    if (!fetched)
        co_return Retried { unreachable_reply(fetched.error()), {}, {} };
    auto const& [status, body] = fetched.value();
    if (status == 401) {
        co_await clear_session(state);
        co_return Retried { logged_out_reply("session expired"), {}, {} };
    }
    if (status >= 400)
        co_return Retried { error_reply(failure_text(body, "push", status)), {}, {} };
    auto server_version = counting_version(body);
    if (!server_version)
        co_return Retried { error_reply("Unexpected server response"), {}, {} };
    Json merged = std::move(local);
    if (auto blob = blob_of(body)) {
        auto remote = co_await on_blocking_pool(open_payload, *blob, session.enc_key_hex);
        if (!remote) {
            co_await set_blob_unreadable(state, true);
            co_return Retried { error_reply(std::string(upload_blocked_text)), {}, {} };
        }
        merged = merge_payloads(merged, remote.value());
        auto applied = co_await on_blocking_pool(apply_data, merged);
        if (!applied)
            co_return Retried { error_reply(applied.error()), {}, {} };
    }
    auto blob = encrypt_blob(merged, session.enc_key_hex);
    if (!blob)
        co_return Retried { error_reply(blob.error()), {}, {} };
    auto retry = push_request(state, session, blob.value(), *server_version);
    auto answer = co_await api_request(std::move(retry));
    if (!answer)
        co_return Retried { unreachable_reply(answer.error()), {}, {} };
    co_return Retried { std::nullopt, answer.take(), std::move(merged) };
}

}

asio::awaitable<std::optional<Json>> upload_blocked(AccountState& state)
{
    auto guard = co_await state.session_mutex.lock();
    if (state.server_blob_unreadable)
        co_return error_reply(std::string(upload_blocked_text));
    co_return std::nullopt;
}

asio::awaitable<Json> account_pull(AccountState& state)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_logged_in_reply();
    ApiRequest request { "GET", "/api/data", session->token, { { "if-none-match", "\"v" + std::to_string(session->version) + "\"" } }, std::nullopt,
        state.request_limits };
    auto response = co_await api_request(std::move(request));
    if (!response)
        co_return unreachable_reply(response.error());
    auto const& [status, body] = response.value();
    if (status == 304)
        co_return Json { { "ok", true }, { "unchanged", true }, { "preferences", Json::object() } };
    if (status == 401) {
        co_await clear_session(state);
        co_return logged_out_reply("session expired");
    }
    if (status >= 400)
        co_return error_reply(failure_text(body, "pull", status));
    auto version = counting_version(body);
    if (!version)
        co_return error_reply("Unexpected server response");
    auto blob = blob_of(body);
    if (!blob) {
        co_await store_version(state, *version);
        co_return Json { { "ok", true }, { "empty", true }, { "preferences", Json::object() } };
    }
    // The version moves only with data that was read and applied: a blob this device cannot
    // read is fetched again, and never overwritten by a push.
    auto payload = co_await on_blocking_pool(open_payload, *blob, session->enc_key_hex);
    if (!payload) {
        co_await set_blob_unreadable(state, true);
        co_return error_reply(std::string(undecryptable_text));
    }
    auto preferences = co_await on_blocking_pool(apply_data, payload.value());
    if (!preferences)
        co_return error_reply(preferences.error());
    co_await store_version(state, *version);
    co_await set_pushed_hash(state, std::nullopt);
    co_return Json { { "ok", true }, { "preferences", preferences.take() } };
}

asio::awaitable<Json> account_push(AccountState& state, PushArgs args)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_logged_in_reply();
    if (auto blocked = co_await upload_blocked(state))
        co_return *blocked;
    std::int64_t base_version = session->version;
    auto payload = co_await on_blocking_pool(collect_payload, std::move(args.preferences));
    if (!payload)
        co_return error_reply(payload.error());
    auto hash = hash_data(payload.value());
    if (!hash)
        co_return error_reply(hash.error());
    {
        auto guard = co_await state.pushed_hash_mutex.lock();
        if (state.last_pushed_hash == hash.value())
            co_return Json { { "ok", true }, { "version", base_version }, { "unchanged", true } };
    }
    auto blob = encrypt_blob(payload.value(), session->enc_key_hex);
    if (!blob)
        co_return error_reply(blob.error());
    auto request = push_request(state, *session, blob.value(), base_version);
    auto response = co_await api_request(std::move(request));
    if (!response)
        co_return unreachable_reply(response.error());
    ApiResponse answer = response.take();
    if (answer.status == 409) {
        auto retried = co_await merge_and_retry(state, *session, payload.take());
        if (retried.reply)
            co_return *retried.reply;
        answer = std::move(retried.response);
        hash = hash_data(retried.payload);
        if (!hash)
            co_return error_reply(hash.error());
    }
    if (answer.status == 401) {
        co_await clear_session(state);
        co_return logged_out_reply("session expired");
    }
    if (answer.status >= 400)
        co_return error_reply(failure_text(answer.body, "push", answer.status));
    auto version = counting_version(answer.body);
    if (!version)
        co_return error_reply("Unexpected server response");
    co_await store_version(state, *version);
    co_await set_pushed_hash(state, hash.take());
    co_return Json { { "ok", true }, { "version", *version } };
}

}
