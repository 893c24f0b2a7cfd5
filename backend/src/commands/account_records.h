/*
 * Ties each JSON key to the struct member that receives its value. The quoted keys must match what
 * the sender writes, while a member can be renamed on this side alone.
 */
#pragma once

// The field tables of the account commands' argument records.

#include "account/account_records.h"
#include "ipc/args.h"

namespace vantrel {

VANTREL_RECORD_FIELDS(account::LoginArgs, "LoginArgs",
    field("email", &R::email),
    field("password", &R::password));

VANTREL_RECORD_FIELDS(account::RegisterArgs, "RegisterArgs",
    field("email", &R::email),
    field("password", &R::password),
    field("username", &R::username));

VANTREL_RECORD_FIELDS(account::SetApiBaseArgs, "SetApiBaseArgs",
    field("url", &R::url));

VANTREL_RECORD_FIELDS(account::PushArgs, "PushArgs",
    field("preferences", &R::preferences));

// Key and member differ in style, so `currentPassword` fills `current_password`. Both passwords
// are listed by hand, and swapping the members would exchange the old and the new one.
VANTREL_RECORD_FIELDS(account::ChangePasswordArgs, "ChangePasswordArgs",
    field("currentPassword", &R::current_password),
    field("newPassword", &R::new_password),
    field("preferences", &R::preferences));

VANTREL_RECORD_FIELDS(account::DeleteAccountArgs, "DeleteAccountArgs",
    field("password", &R::password));

VANTREL_RECORD_FIELDS(account::VerifyArgs, "VerifyArgs",
    field("code", &R::code));


}
