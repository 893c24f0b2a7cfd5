#pragma once

// Downloading and uploading the encrypted data blob. Nothing the service holds is ever
// replaced by data that was not merged with it, and nothing local is changed by a blob that
// cannot be read.

#include "account/account_failure.h"
#include "account/account_records.h"
#include "account/account_state.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>

namespace vantrel::account {

inline constexpr std::string_view undecryptable_text = "Could not decrypt your data (wrong password or corrupted blob)";
inline constexpr std::string_view upload_blocked_text =
    "The data on the server could not be decrypted, so it is not replaced. Pull it again, or sign in again with the password it was saved with.";

struct Pulled {
    enum class Data {
        // The service's copy is the one applied last.
        Unchanged,
        // The service holds no data yet.
        Empty,
        Applied,
    };
    Data data;
    // The applied payload's preferences; an empty object unless applied.
    Json preferences = Json::object();
};

struct Pushed {
    std::int64_t version;
    // Nothing had changed since the last upload, so nothing was sent.
    bool unchanged { false };
    // After a version conflict: the merged preferences that were uploaded.
    std::optional<Json> preferences;
};

asio::awaitable<AccountResult<Pulled>> account_pull(AccountState&);
asio::awaitable<AccountResult<Pushed>> account_push(AccountState&, PushArgs);

// For uploads of local data: none, or the refusal while the service's blob is unreadable.
asio::awaitable<std::optional<AccountFailure>> upload_blocked(AccountState&);

}
