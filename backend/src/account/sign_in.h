#pragma once

// Signing in and out, the sign-in state, the service's address and its WebSocket address.

#include "account/account_records.h"
#include "account/account_state.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

namespace vantrel::account {

asio::awaitable<Json> account_login(AccountState&, LoginArgs);
asio::awaitable<Json> account_register(AccountState&, RegisterArgs);
asio::awaitable<Json> account_logout(AccountState&);
asio::awaitable<Json> account_status(AccountState&);
asio::awaitable<Json> account_set_api_base_url(AccountState&, SetApiBaseArgs);
// The address carries the token: the reply must never reach a log.
asio::awaitable<Json> account_ws_url(AccountState&);

}
