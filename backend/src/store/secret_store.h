#pragma once

// The encrypted secret store: a flat map from entry name to text, kept as secrets.enc
// (nonce, AES-256-GCM ciphertext, tag) under the random key in secure-store.key, both in the
// application data folder with mode 0600. Every operation reads the whole store again and
// every change rewrites it whole, all under one process-wide lock.
//
// A store or key file that exists but cannot be read or decrypted holds no entries; before
// the next change writes anything it is moved aside ("<name>.unreadable-<time>"), so no
// change ever replaces secrets that could not be read.

#include "base/result.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::store {

// The application's one service; an entry is named "<service>/<account>".
inline constexpr std::string_view app_service = "com.vantrel.app";

std::string secret_entry_name(std::string_view service, std::string_view account);

// Every entry, by exact (case-sensitive) name.
using SecretMap = std::map<std::string, std::string, std::less<>>;

// The entry's value; none when it is absent or the store cannot be read. Writes nothing.
std::optional<std::string> secret_get(std::string_view service, std::string_view account);

// Inserts or replaces the entry, then saves the store.
Result<Unit> secret_set(std::string_view service, std::string_view account, std::string value);

// Removes the entry when present, then saves the store (also when it was absent).
Result<Unit> secret_delete(std::string_view service, std::string_view account);

// One read-change-write of the whole store under its lock, so that no change by another
// thread is lost in between. `change` must not call the store itself; when it fails nothing
// is written and its failure is the result. Other failures: "app_data_dir: ...",
// "create app data dir: ...", "read secure-store.key: ..." (a key file that exists but cannot
// be read: writing under a new key would make the old store unreadable), "move aside ...",
// "write secure-store.key: ...", "serialize secrets: ...", "encrypt secrets: ...",
// "write secrets.enc: ...". After a failure the files on disk are as they were, or the
// unreadable ones have been moved aside.
using SecretChange = std::function<Result<Unit>(SecretMap&)>;
Result<Unit> update_secrets(SecretChange const& change);

}
