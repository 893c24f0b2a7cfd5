#pragma once

// The AI provider keys: one secret-store entry, "com.vantrel.app/__ai_keys__", holding the
// compact JSON object from provider id to key, members in ascending order.

#include "base/result.h"
#include "store/secret_store.h"

#include <map>
#include <string>
#include <string_view>

namespace vantrel::store {

inline constexpr std::string_view ai_keys_account = "__ai_keys__";

using AiKeyMap = std::map<std::string, std::string, std::less<>>;

// The stored map; empty when the entry is missing or is not a JSON object of strings.
AiKeyMap ai_keys_load();

// Replaces the whole map.
Result<Unit> ai_keys_save(AiKeyMap const& keys);

// Replaces the whole map inside one change of the secret store (update_secrets).
Result<Unit> ai_keys_replace_entry(SecretMap& entries, AiKeyMap const& keys);

// Inserts or replaces one provider's key (an empty key is kept as it is), keeping the others;
// read, change and write happen under the secret store's lock.
Result<Unit> ai_key_store(std::string_view provider, std::string key);

}
