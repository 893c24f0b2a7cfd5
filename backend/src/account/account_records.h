#pragma once

// What the page asks of the account; commands/account_records.h names their fields.

#include "base/json.h"

#include <optional>
#include <string>

namespace vantrel::account {

struct LoginArgs {
    // An e-mail address or a user name, as typed.
    std::string email;
    std::string password;
};

struct RegisterArgs {
    std::string email;
    std::string password;
    std::optional<std::string> username;
};

struct SetApiBaseArgs {
    std::string url;
};

struct PushArgs {
    Json preferences;
};

struct ChangePasswordArgs {
    std::string current_password;
    std::string new_password;
    Json preferences;
};

struct DeleteAccountArgs {
    std::string password;
};

struct VerifyArgs {
    std::string code;
};

}
