#pragma once

// How an account operation fails: the kind says what the failure did to the sign-in, the
// text is the user's. commands/ turns both into the page's reply.

#include <string>
#include <utility>
#include <variant>

namespace vantrel::account {

enum class AccountFailureKind {
    // The operation was refused; the session is as it was.
    Refused,
    // The failure signed the user out.
    SignedOut,
    // The service gave no answer; the text is the transport's.
    Unreachable,
    // There is no session to act for.
    NotSignedIn,
};

struct AccountFailure {
    AccountFailureKind kind;
    std::string message;
};

inline AccountFailure refused(std::string message) { return { AccountFailureKind::Refused, std::move(message) }; }
inline AccountFailure signed_out(std::string message) { return { AccountFailureKind::SignedOut, std::move(message) }; }
inline AccountFailure not_signed_in() { return { AccountFailureKind::NotSignedIn, {} }; }

template<typename T>
using AccountResult = std::variant<T, AccountFailure>;

template<typename T>
AccountFailure const* failure_of(AccountResult<T> const& result)
{
    return std::get_if<AccountFailure>(&result);
}

}
