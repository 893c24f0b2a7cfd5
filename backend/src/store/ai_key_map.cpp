/*
 * Keeps the keys of all AI providers as one JSON object in a single secret entry. Loading parses
 * that entry, saving replaces it whole, and storing one key reads, changes and rewrites it inside
 * one update_secrets call.
 */
#include "store/ai_key_map.h"

#include "store/json_text.h"
#include "store/secret_store.h"

#include <optional>

namespace vantrel::store {

namespace {

// Gives all keys or none: a missing entry, broken JSON, a non-object or a single non-string value
// yields an empty map, so {"a":"x","b":1} loses "a" too.
AiKeyMap parse_key_map(std::optional<std::string> const& value)
{
    if (!value)
        return {};
    auto parsed = read_json(*value);
    if (!parsed || !parsed.value().is_object())
        return {};
    AiKeyMap keys;
    for (auto const& [provider, key] : parsed.value().items()) {
        if (!key.is_string())
            return {};
        keys.emplace(provider, key.get<std::string>());
    }
    return keys;
}

Result<std::string> key_map_text(AiKeyMap const& keys)
{
    Json object = Json::object();
    for (auto const& [provider, key] : keys)
        object[provider] = key;
    return write_json(object, JsonStyle::Compact);
}

}

// Works on the caller's map, so it can be part of a larger update. The text is made first, so a
// failure there leaves the entries unchanged.
Result<Unit> ai_keys_replace_entry(SecretMap& entries, AiKeyMap const& keys)
{
    TRY(auto text, key_map_text(keys));
    entries.insert_or_assign(secret_entry_name(app_service, ai_keys_account), std::move(text));
    return Unit {};
}

AiKeyMap ai_keys_load()
{
    return parse_key_map(secret_get(app_service, ai_keys_account));
}

// Providers missing from `keys` lose their stored key.
Result<Unit> ai_keys_save(AiKeyMap const& keys)
{
    return update_secrets([&](SecretMap& entries) { return ai_keys_replace_entry(entries, keys); });
}

Result<Unit> ai_key_store(std::string_view provider, std::string key)
{
    return update_secrets([&](SecretMap& entries) {
        // Read from the map being updated rather than through ai_keys_load, so the change builds
        // on the same entries it is written to.
        std::optional<std::string> current;
        if (auto it = entries.find(secret_entry_name(app_service, ai_keys_account)); it != entries.end())
            current = it->second;
        AiKeyMap keys = parse_key_map(current);
        keys.insert_or_assign(std::string(provider), std::move(key));
        return ai_keys_replace_entry(entries, keys);
    });
}

}
