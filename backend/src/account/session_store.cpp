/*
 * Keeps the session in AccountState and its JSON copy in the secret store in step. A change is
 * made in memory first, and persist_session then writes whatever memory holds at that moment.
 * session_mutex guards the session and server_blob_unreadable, loaded_mutex the single load, and
 * pushed_hash_mutex the hash. Store access runs on the blocking pool, so the coroutines do not
 * hold up their executor.
 */
#include "account/session_store.h"

#include "account/sync_data.h"
#include "base/blocking_work.h"
#include "store/json_text.h"
#include "store/secret_store.h"

namespace vantrel::account {

namespace {

std::optional<std::string> text_member(Json const& object, char const* name)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

Result<std::optional<std::string>> read_stored_session()
{
    return store::secret_get(store::app_service, session_account);
}

// No text means signed out, so the entry is deleted rather than written empty.
Result<Unit> write_stored_session(std::optional<std::string> text)
{
    if (!text)
        return store::secret_delete(store::app_service, session_account);
    return store::secret_set(store::app_service, session_account, std::move(*text));
}

}

std::optional<std::string> session_text(AccountSession const& session)
{
    nlohmann::ordered_json object;
    object["token"] = session.token;
    object["email"] = session.email;
    object["username"] = session.username ? nlohmann::ordered_json(*session.username) : nlohmann::ordered_json(nullptr);
    object["userId"] = session.user_id;
    object["kdfSalt"] = session.kdf_salt;
    object["encKeyHex"] = session.enc_key_hex;
    object["version"] = session.version;
    // Left out instead of written as null, because parse_session rejects the whole session when
    // this member is present and not a boolean. A null username, by contrast, is accepted there.
    if (session.email_verified)
        object["emailVerified"] = *session.email_verified;
    // dump throws on text that is not valid UTF-8; the exception ends here and becomes none.
    try {
        return object.dump();
    } catch (nlohmann::json::exception const&) {
        return std::nullopt;
    }
}

std::optional<AccountSession> parse_session(std::string_view text)
{
    auto parsed = store::read_json(text);
    if (!parsed || !parsed.value().is_object())
        return std::nullopt;
    Json const& object = parsed.value();
    auto token = text_member(object, "token");
    auto email = text_member(object, "email");
    auto user_id = text_member(object, "userId");
    auto kdf_salt = text_member(object, "kdfSalt");
    auto enc_key_hex = text_member(object, "encKeyHex");
    auto version = object.find("version");
    if (!token || !email || !user_id || !kdf_salt || !enc_key_hex || version == object.end() || !version->is_number_integer())
        return std::nullopt;
    // is_number_integer also accepts unsigned values, and one above INT64_MAX, such as
    // 9223372036854775808, would come out negative from the conversion below.
    if (version->is_number_unsigned() && version->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    AccountSession session { *token, *email, std::nullopt, *user_id, *kdf_salt, *enc_key_hex, version->get<std::int64_t>(), std::nullopt };
    // A missing and a null username both mean none; any other type makes the whole text unusable.
    if (auto username = object.find("username"); username != object.end() && !username->is_null()) {
        if (!username->is_string())
            return std::nullopt;
        session.username = username->get<std::string>();
    }
    if (auto verified = object.find("emailVerified"); verified != object.end()) {
        if (!verified->is_boolean())
            return std::nullopt;
        session.email_verified = verified->get<bool>();
    }
    return session;
}

asio::awaitable<void> ensure_session_loaded(AccountState& state)
{
    // Held until the session is in place. Without it a second caller could see session_loaded
    // already true while the read is still running, and go on as if signed out.
    auto loaded = co_await state.loaded_mutex.lock();
    if (state.session_loaded)
        co_return;
    // Before reading, so that a read that fails is not tried again in this process.
    state.session_loaded = true;
    auto stored = co_await on_blocking_pool(read_stored_session);
    if (!stored || !stored.value())
        co_return;
    auto session = parse_session(*stored.value());
    if (!session)
        co_return;
    // Taken while loaded_mutex is still held, so code that needs both must lock them in this order
    // to avoid a deadlock.
    auto guard = co_await state.session_mutex.lock();
    state.account_session = std::move(session);
}

asio::awaitable<void> persist_session(AccountState& state)
{
    // Held across the write, so that two writes of the entry never interleave.
    auto guard = co_await state.session_mutex.lock();
    std::optional<std::string> text;
    if (state.account_session) {
        text = session_text(*state.account_session);
        // An empty text would be taken as a deletion by write_stored_session, so a session that
        // cannot be serialised returns early and the stored entry stays as it was.
        if (!text)
            co_return;
    }
    (void)co_await on_blocking_pool(write_stored_session, std::move(text));
}

asio::awaitable<void> clear_session(AccountState& state)
{
    {
        // The inner block releases the guard before persist_session, which locks the same mutex.
        auto guard = co_await state.session_mutex.lock();
        state.account_session.reset();
        state.server_blob_unreadable = false;
    }
    co_await persist_session(state);
    // The last synchronised payload holds the account's hosts and passwords: it goes too.
    (void)co_await on_blocking_pool(clear_sync_base);
}

asio::awaitable<void> replace_session(AccountState& state, std::optional<AccountSession> session)
{
    {
        auto guard = co_await state.session_mutex.lock();
        state.account_session = std::move(session);
        state.server_blob_unreadable = false;
    }
    // The hash was recorded under the previous session and must not count as already pushed for
    // the new one. It has its own mutex, so it is reset outside the block above.
    co_await set_pushed_hash(state, std::nullopt);
    co_await persist_session(state);
}

asio::awaitable<std::optional<AccountSession>> current_session(AccountState& state)
{
    co_await ensure_session_loaded(state);
    auto guard = co_await state.session_mutex.lock();
    // The copy is made under the lock; later changes to the state do not reach it, so a caller
    // that waits in between may hold an outdated session.
    co_return state.account_session;
}

asio::awaitable<void> set_pushed_hash(AccountState& state, std::optional<std::string> hash)
{
    auto guard = co_await state.pushed_hash_mutex.lock();
    state.last_pushed_hash = std::move(hash);
}

}
