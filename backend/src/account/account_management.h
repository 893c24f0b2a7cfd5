/*
 * Offers the account operations as coroutines over a shared AccountState, which is taken by
 * reference and must outlive the awaited call. Each yields Unit on success or an AccountFailure
 * whose kind tells whether the session survived.
 */
#pragma once

// Changing the password, deleting the account, and confirming the e-mail address.

#include "account/account_failure.h"
#include "account/account_records.h"
#include "account/account_state.h"
#include "base/result.h"

#include <asio/awaitable.hpp>

namespace vantrel::account {

inline constexpr std::string_view password_changed_sign_in_text = "Password changed. Sign in again with the new password.";
// Replaces the usual expiry text, so that the user does not take the sign-out for a completed
// deletion.
inline constexpr std::string_view deletion_not_done_text = "Your session has expired, so the account was not deleted. Sign in again to delete it.";

asio::awaitable<AccountResult<Unit>> account_change_password(AccountState&, ChangePasswordArgs);
asio::awaitable<AccountResult<Unit>> account_delete_account(AccountState&, DeleteAccountArgs);
asio::awaitable<AccountResult<Unit>> account_verify_email(AccountState&, VerifyArgs);
asio::awaitable<AccountResult<Unit>> account_resend_verification(AccountState&);

}
