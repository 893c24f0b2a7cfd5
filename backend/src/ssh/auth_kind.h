#pragma once

// How a session logs in, from the page's `authType` text.

#include <string_view>

namespace vantrel::ssh {

enum class AuthKind {
    Password,
    PrivateKey,
    // No connection: the session runs on this machine.
    Local,
};

// "password" and "local" name theirs; any other text means a private key.
inline AuthKind parse_auth_kind(std::string_view text)
{
    if (text == "password")
        return AuthKind::Password;
    if (text == "local")
        return AuthKind::Local;
    return AuthKind::PrivateKey;
}

}
