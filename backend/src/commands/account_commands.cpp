/*
 * Registers the account functions under their command names and turns their results into the JSON
 * the page reads. Each registration passes a reply function as a template argument. For most
 * commands that is `account_reply`, which splits a result into a failure, worded by
 * `failure_reply`, and a value, which overload resolution hands to the matching `success_reply`. A
 * failure thus becomes an ordinary JSON object with an `error` key.
 */
#include "commands/account_commands.h"

#include "account/account_management.h"
#include "account/data_sync.h"
#include "account/sign_in.h"
#include "account/sync_data.h"
#include "commands/account_records.h"
#include "commands/state_commands.h"

namespace vantrel::commands {

namespace {

using account::AccountFailure;
using account::AccountFailureKind;
using account::AccountResult;

// Keeps the key in the reply with a null value when the text is absent, instead of leaving the key
// out.
Json text_or_null(std::optional<std::string> const& text)
{
    return text ? Json(*text) : Json(nullptr);
}

// Every failure of an account command: {"error": text}, with "loggedOut": true when the
// failure signed the user out.
Json failure_reply(AccountFailure const& failure)
{
    switch (failure.kind) {
    // Leaves the switch for the shared return at the end, which sends the message without a
    // prefix.
    case AccountFailureKind::Refused:
        break;
    case AccountFailureKind::SignedOut:
        return Json { { "error", failure.message }, { "loggedOut", true } };
    case AccountFailureKind::Unreachable:
        return Json { { "error", "Cannot reach the server: " + failure.message } };
    // The failure's own message is dropped here in favour of a fixed text.
    case AccountFailureKind::NotSignedIn:
        return Json { { "error", "not logged in" } };
    }
    return Json { { "error", failure.message } };
}

Json success_reply(Unit)
{
    return Json { { "ok", true } };
}

Json success_reply(account::SignedIn const& user)
{
    return Json { { "ok", true }, { "email", user.email }, { "username", text_or_null(user.username) } };
}

// Chosen for every `AccountResult<std::string>`, so another command with a string result would
// also answer under `apiBaseUrl` unless it gets its own type.
Json success_reply(std::string const& api_base_url)
{
    return Json { { "ok", true }, { "apiBaseUrl", api_base_url } };
}

Json success_reply(account::Pulled const& pulled)
{
    Json reply { { "ok", true }, { "preferences", pulled.preferences } };
    // Each flag is present only when it is true, so a reader must take a missing key as false.
    if (pulled.data == account::Pulled::Data::Unchanged)
        reply["unchanged"] = true;
    else if (pulled.data == account::Pulled::Data::Empty)
        reply["empty"] = true;
    return reply;
}

Json success_reply(account::Pushed const& pushed)
{
    Json reply { { "ok", true }, { "version", pushed.version } };
    if (pushed.unchanged)
        reply["unchanged"] = true;
    // Added only when the result carries preferences; the key is absent otherwise, not null.
    if (pushed.preferences)
        reply["preferences"] = *pushed.preferences;
    return reply;
}

template<typename T>
Json account_reply(AccountResult<T> result)
{
    // `failure_of` gives a null pointer when there is no failure, and only then may `std::get<T>`
    // read the value.
    if (auto const* failure = account::failure_of(result))
        return failure_reply(*failure);
    return success_reply(std::get<T>(result));
}

// Gives the `Unit` overload a name of its own, because `&success_reply` would name the whole
// overload set. Logout passes a bare `Unit`, so it has no failure to word.
Json logout_reply(Unit done)
{
    return success_reply(done);
}

// Without a user the reply still has all its fixed keys: `loggedIn` is false, and `email` and
// `username` are null.
Json status_reply(account::AccountStatus status)
{
    Json reply;
    reply["loggedIn"] = status.user.has_value();
    reply["email"] = status.user ? Json(status.user->email) : Json(nullptr);
    reply["username"] = status.user ? text_or_null(status.user->username) : Json(nullptr);
    reply["apiBaseUrl"] = status.api_base_url;
    // Three states reach the page: true, false, or no key when the status holds no value.
    if (status.email_verified)
        reply["emailVerified"] = *status.email_verified;
    return reply;
}

Json ws_url_reply(std::optional<std::string> address)
{
    return text_or_null(address);
}

}

void register_account_commands(ipc::Dispatcher& dispatcher)
{
    // The type given to `account_reply` is the success type of the function beside it, and it
    // selects the reply's shape.
    dispatcher.add_async("account_login", with_args<&account_reply<account::SignedIn>>(&account::account_login));
    dispatcher.add_async("account_register", with_args<&account_reply<account::SignedIn>>(&account::account_register));
    dispatcher.add_async("account_logout", with_state<&logout_reply>(&account::account_logout));
    dispatcher.add_async("account_status", with_state<&status_reply>(&account::account_status));
    dispatcher.add_async("account_set_api_base_url", with_args<&account_reply<std::string>>(&account::account_set_api_base_url));
    dispatcher.add_async("account_ws_url", with_state<&ws_url_reply>(&account::account_ws_url));
    dispatcher.add_async("account_pull", with_state<&account_reply<account::Pulled>>(&account::account_pull));
    dispatcher.add_async("account_push", with_args<&account_reply<account::Pushed>>(&account::account_push));
    dispatcher.add_async("account_change_password", with_args<&account_reply<Unit>>(&account::account_change_password));
    dispatcher.add_async("account_delete_account", with_args<&account_reply<Unit>>(&account::account_delete_account));
    dispatcher.add_async("account_verify_email", with_args<&account_reply<Unit>>(&account::account_verify_email));
    // A failed removal is answered as an `error` object inside a successful `Result`, so the page
    // handles it like the failures of the other account commands.
    dispatcher.add_sync("account_remove_local_data", {}, [](ipc::CommandCall&) -> Result<Json> {
        auto removed = account::remove_local_data();
        return removed ? Json { { "ok", true } } : Json { { "error", removed.error() } };
    });
    dispatcher.add_async("account_resend_verification", with_state<&account_reply<Unit>>(&account::account_resend_verification));
}

}
