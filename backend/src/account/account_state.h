#pragma once

#include "account/api_request.h"
#include "base/async_mutex.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::account {

// The signed-in user; members in the order of the stored JSON form.
struct AccountSession {
    std::string token;
    std::string email;
    std::optional<std::string> username;
    std::string user_id;
    std::string kdf_salt;
    // 64 lower-case hexadecimal characters: the data key derived from the password.
    std::string enc_key_hex;
    std::int64_t version { 0 };
    std::optional<bool> email_verified;
};

// The account's shared state, empty at start; the first account command loads the stored
// session. Lock order: `loaded_mutex` before `session_mutex`; `session_mutex` and
// `pushed_hash_mutex` are never held together, and no lock is held during a request.
struct AccountState {
    AsyncMutex session_mutex;
    std::optional<AccountSession> account_session;
    // Set when the service's blob could not be decrypted: uploading would replace data this
    // device cannot read, so pushes wait until a pull decrypts. Reset with the session.
    bool server_blob_unreadable { false };

    AsyncMutex pushed_hash_mutex;
    std::optional<std::string> last_pushed_hash;

    AsyncMutex loaded_mutex;
    bool session_loaded { false };

    // Fixed at start; tests shorten them.
    RequestLimits request_limits;
};

}
