#pragma once

// Signing in and out, the sign-in state, the service's address and its WebSocket address.

#include "account/account_failure.h"
#include "account/account_records.h"
#include "account/account_state.h"
#include "base/result.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

namespace vantrel::account {

struct SignedIn {
    std::string email;
    std::optional<std::string> username;
};

struct AccountStatus {
    // None when signed out.
    std::optional<SignedIn> user;
    std::string api_base_url;
    std::optional<bool> email_verified;
};

asio::awaitable<AccountResult<SignedIn>> account_login(AccountState&, LoginArgs);
asio::awaitable<AccountResult<SignedIn>> account_register(AccountState&, RegisterArgs);
asio::awaitable<Unit> account_logout(AccountState&);
asio::awaitable<AccountStatus> account_status(AccountState&);
// The base URL as it is used from now on.
asio::awaitable<AccountResult<std::string>> account_set_api_base_url(AccountState&, SetApiBaseArgs);
// None when signed out. The address carries the token: it must never reach a log.
asio::awaitable<std::optional<std::string>> account_ws_url(AccountState&);

}
