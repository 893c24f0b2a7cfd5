/*
 * Keeps the local data and the service's encrypted copy in step, using a version number to detect
 * changes made elsewhere. A pull fetches, decrypts and applies the blob, then records its version.
 * A push uploads the local payload against the session's version and, on a conflict, goes through
 * merge_and_retry once. Both finish by storing the version, the payload as the base for later
 * merges, and the state of the pushed hash. A blob that cannot be opened sets
 * server_blob_unreadable, which upload_blocked turns into a refusal.
 */
#include "account/data_sync.h"

#include "account/data_blob.h"
#include "account/service_answer.h"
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

// Takes the lock only for the assignment, so callers must not already hold session_mutex.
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
        // The session may have ended while the request ran; the version then has nowhere to go.
        if (state.account_session)
            state.account_session->version = version;
        state.server_blob_unreadable = false;
    }
    co_await persist_session(state);
}

constexpr Expiry data_expiry { "session expired" };

AccountFailure failure_of_status(Json const& body, char const* what, std::uint16_t status)
{
    // Without an error text from the service, a pull answered with 500 reads "pull failed (500)".
    return refused(body_text(body, "error").value_or(std::string(what) + " failed (" + std::to_string(status) + ")"));
}

AccountFailure unexpected_answer()
{
    return refused("Unexpected server response");
}

// A missing blob and an empty one both mean that the service holds no data: a pull then reports
// Empty, and a conflict has nothing to merge.
std::optional<std::string> blob_of(Json const& body)
{
    auto blob = body_text(body, "blob");
    if (!blob || blob->empty())
        return std::nullopt;
    return blob;
}

// The base version tells the service which copy this upload builds on; account_push reads a 409
// answer as a newer copy being there.
ApiRequest push_request(AccountState& state, AccountSession const& session, std::string const& blob, std::int64_t base_version)
{
    return ApiRequest { "PUT", "/api/data", session.token, {}, Json { { "blob", blob }, { "baseVersion", base_version } }, state.request_limits };
}

// After a version conflict: the service's copy merged with the local payload, applied here,
// and uploaded against the service's version: the answer to that second upload and the
// merged payload.
struct Retried {
    ApiResponse response;
    Json payload;
};

// Tries once only. If the second upload conflicts too, its 409 goes back to account_push as an
// ordinary answer and is reported as a failed push.
asio::awaitable<AccountResult<Retried>> merge_and_retry(AccountState& state, AccountSession const& session, Json local)
{
    ApiRequest fetch { "GET", "/api/data", session.token, {}, std::nullopt, state.request_limits };
    auto fetched = co_await signed_in_request(state, std::move(fetch), data_expiry);
    if (auto const* failure = failure_of(fetched))
        co_return *failure;
    auto const& [status, body] = std::get<ApiResponse>(fetched);
    if (status >= 400)
        co_return failure_of_status(body, "push", status);
    auto server_version = counting_version(body);
    if (!server_version)
        co_return unexpected_answer();
    // Stays the plain local payload when the service's answer holds no blob.
    Json merged = std::move(local);
    if (auto blob = blob_of(body)) {
        auto remote = co_await on_blocking_pool(open_payload, *blob, session.enc_key_hex);
        if (!remote) {
            // Uploading now would replace data this device cannot read, so later pushes are
            // blocked until a pull succeeds.
            co_await set_blob_unreadable(state, true);
            co_return refused(std::string(upload_blocked_text));
        }
        auto base = co_await on_blocking_pool(load_sync_base, session.user_id);
        // The stored base is the payload last synced for this user, given to the merge beside the
        // two current sides. A base that fails to load counts as none, so it does not stop the
        // push.
        merged = merge_payloads(merged, remote.value(), base ? base.take() : std::nullopt);
        // Local data takes the merge before the upload. If the upload then fails, the session's
        // version has not moved, and the next push still sends the old base version.
        auto applied = co_await on_blocking_pool(apply_data, merged);
        if (!applied)
            co_return refused(applied.error());
    }
    auto blob = encrypt_blob(merged, session.enc_key_hex);
    if (!blob)
        co_return refused(blob.error());
    // Built on the version just fetched: with the session at 5 and the service at 7, the first
    // upload sent 5 and this one sends 7.
    auto retry = push_request(state, session, blob.value(), *server_version);
    auto answer = co_await signed_in_request(state, std::move(retry), data_expiry);
    if (auto const* failure = failure_of(answer))
        co_return *failure;
    co_return Retried { std::get<ApiResponse>(std::move(answer)), std::move(merged) };
}

}

asio::awaitable<std::optional<AccountFailure>> upload_blocked(AccountState& state)
{
    auto guard = co_await state.session_mutex.lock();
    if (state.server_blob_unreadable)
        co_return refused(std::string(upload_blocked_text));
    co_return std::nullopt;
}

asio::awaitable<AccountResult<Pulled>> account_pull(AccountState& state)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_signed_in();
    // Version 5 is sent as the quoted tag "v5"; a 304 then means the service's copy is still the
    // one this session has.
    ApiRequest request { "GET", "/api/data", session->token, { { "if-none-match", "\"v" + std::to_string(session->version) + "\"" } }, std::nullopt,
        state.request_limits };
    auto response = co_await signed_in_request(state, std::move(request), data_expiry);
    if (auto const* failure = failure_of(response))
        co_return *failure;
    auto const& [status, body] = std::get<ApiResponse>(response);
    if (status == 304)
        co_return Pulled { Pulled::Data::Unchanged };
    if (status >= 400)
        co_return failure_of_status(body, "pull", status);
    auto version = counting_version(body);
    if (!version)
        co_return unexpected_answer();
    auto blob = blob_of(body);
    // No data is a valid state, not an error: the old merge base is dropped and the version is
    // still recorded.
    if (!blob) {
        (void)co_await on_blocking_pool(clear_sync_base);
        co_await store_version(state, *version);
        co_return Pulled { Pulled::Data::Empty };
    }
    // The version moves only with data that was read and applied: a blob this device cannot
    // read is fetched again, and never overwritten by a push.
    auto payload = co_await on_blocking_pool(open_payload, *blob, session->enc_key_hex);
    if (!payload) {
        co_await set_blob_unreadable(state, true);
        co_return refused(std::string(undecryptable_text));
    }
    auto preferences = co_await on_blocking_pool(apply_data, payload.value());
    // Returns before the version is stored, so the next pull asks for the same data again.
    if (!preferences)
        co_return refused(preferences.error());
    (void)co_await on_blocking_pool(store_sync_base, session->user_id, payload.value());
    co_await store_version(state, *version);
    // The hash describes an upload older than the data just applied. If it were kept, local data
    // that came to match it again would be skipped as unchanged although the service holds
    // something newer.
    co_await set_pushed_hash(state, std::nullopt);
    co_return Pulled { Pulled::Data::Applied, preferences.take() };
}

asio::awaitable<AccountResult<Pushed>> account_push(AccountState& state, PushArgs args)
{
    auto session = co_await current_session(state);
    if (!session)
        co_return not_signed_in();
    // Checked before collecting, so a blocked push does no work and sends nothing.
    if (auto blocked = co_await upload_blocked(state))
        co_return *blocked;
    std::int64_t base_version = session->version;
    auto payload = co_await on_blocking_pool(collect_payload, std::move(args.preferences));
    if (!payload)
        co_return refused(payload.error());
    auto hash = hash_data(payload.value());
    if (!hash)
        co_return refused(hash.error());
    {
        auto guard = co_await state.pushed_hash_mutex.lock();
        // An empty hash equals nothing, so the first push after a pull always goes on to the
        // upload. The guard ends with this block, before the request.
        if (state.last_pushed_hash == hash.value())
            co_return Pushed { base_version, true };
    }
    auto blob = encrypt_blob(payload.value(), session->enc_key_hex);
    if (!blob)
        co_return refused(blob.error());
    auto request = push_request(state, *session, blob.value(), base_version);
    auto response = co_await signed_in_request(state, std::move(request), data_expiry);
    if (auto const* failure = failure_of(response))
        co_return *failure;
    ApiResponse answer = std::get<ApiResponse>(std::move(response));
    Json pushed = payload.take();
    bool merged = false;
    // The first answer, payload and hash are all replaced by those of the retry, so the steps
    // below treat both routes alike.
    if (answer.status == 409) {
        auto retried = co_await merge_and_retry(state, *session, std::move(pushed));
        if (auto const* failure = failure_of(retried))
            co_return *failure;
        auto& second = std::get<Retried>(retried);
        answer = std::move(second.response);
        pushed = std::move(second.payload);
        merged = true;
        // The merged payload is what was uploaded; the hash of the local one would no longer
        // describe the service's copy.
        hash = hash_data(pushed);
        if (!hash)
            co_return refused(hash.error());
    }
    if (answer.status >= 400)
        co_return failure_of_status(answer.body, "push", answer.status);
    auto version = counting_version(answer.body);
    if (!version)
        co_return unexpected_answer();
    // Version, hash and merge base move only now, after an answer with a usable version; an
    // earlier failure leaves all three as they were.
    co_await store_version(state, *version);
    co_await set_pushed_hash(state, hash.take());
    (void)co_await on_blocking_pool(store_sync_base, session->user_id, pushed);
    Pushed done { *version };
    // The page applies the merged preferences: they hold the other devices' changes.
    if (merged)
        done.preferences = pushed.value("preferences", Json::object());
    co_return done;
}

}
