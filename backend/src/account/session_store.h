#pragma once

// The signed-in session and its copy in the secret store ("com.vantrel.app/__account_session__").

#include "account/account_state.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::account {

inline constexpr std::string_view session_account = "__account_session__";

// Compact JSON, members in the order of AccountSession; `username` null when none,
// `emailVerified` left out when none. None when a text is not valid UTF-8.
std::optional<std::string> session_text(AccountSession const&);
// None when the text is not JSON or a required member is missing or of another type; other
// members are ignored.
std::optional<AccountSession> parse_session(std::string_view text);

// Reads the stored session on the first call of the process only, whatever it finds.
asio::awaitable<void> ensure_session_loaded(AccountState&);
// Writes the session, or deletes the entry when signed out; store failures are not reported.
asio::awaitable<void> persist_session(AccountState&);
// Signs out here and in the store; the pushed hash stays.
asio::awaitable<void> clear_session(AccountState&);
// After ensure_session_loaded: a copy of the session, none when signed out.
asio::awaitable<std::optional<AccountSession>> current_session(AccountState&);
asio::awaitable<void> set_pushed_hash(AccountState&, std::optional<std::string> hash);
// Sign-in and sign-out: the session replaced, the pushed hash forgotten, then stored.
asio::awaitable<void> replace_session(AccountState&, std::optional<AccountSession>);

}
