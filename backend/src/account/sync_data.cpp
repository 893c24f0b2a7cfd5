#include "account/sync_data.h"

#include "store/ai_key_map.h"
#include "store/hosts_file.h"
#include "store/json_text.h"
#include "store/secret_store.h"

#include <set>

namespace vantrel::account {

namespace {

std::optional<std::string> host_id(Json const& host)
{
    if (!host.is_object())
        return std::nullopt;
    auto it = host.find("id");
    if (it == host.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool has_value(Json const& object, char const* member)
{
    auto it = object.find(member);
    return it != object.end() && !it->is_null();
}

// The remote members, replaced and extended by the local ones.
Json overlay(Json const& remote, Json const& local)
{
    Json merged = remote.is_object() ? remote : Json::object();
    if (local.is_object())
        for (auto const& [name, value] : local.items())
            merged[name] = value;
    return merged;
}

Result<Unit> write_credentials(store::SecretMap& entries, std::vector<std::string> const& previous_ids, Json const& payload)
{
    for (auto const& id : previous_ids)
        entries.erase(store::secret_entry_name(store::app_service, id));
    for (auto const& [id, credential] : payload["creds"].items()) {
        if (!is_synced_id(id) || !holds_secret(credential))
            continue;
        TRY(auto text, store::write_json(credential, store::JsonStyle::Compact));
        entries.insert_or_assign(store::secret_entry_name(store::app_service, id), std::move(text));
    }
    if (auto keys = payload.find("aiKeys"); keys != payload.end()) {
        store::AiKeyMap map;
        for (auto const& [provider, key] : keys->items())
            if (key.is_string())
                map.emplace(provider, key.get<std::string>());
        return store::ai_keys_replace_entry(entries, map);
    }
    return Unit {};
}

}

bool is_synced_id(std::string_view id)
{
    return !id.empty() && !id.starts_with("__");
}

std::vector<Json> read_hosts()
{
    auto hosts = store::load_hosts();
    if (!hosts || !hosts.value().is_array())
        return {};
    return hosts.value().get<std::vector<Json>>();
}

Json strip_host_secrets(Json const& host)
{
    if (!host.is_object())
        return Json::object();
    Json copy = host;
    copy.erase("password");
    copy.erase("passphrase");
    return copy;
}

bool holds_secret(Json const& credential)
{
    return credential.is_object() && (has_value(credential, "password") || has_value(credential, "passphrase"));
}

Json collect_data(Json preferences)
{
    auto hosts = read_hosts();
    Json creds = Json::object();
    for (auto const& host : hosts) {
        auto id = host_id(host);
        if (!id || !is_synced_id(*id))
            continue;
        auto stored = store::secret_get(store::app_service, *id);
        if (!stored)
            continue;
        auto credential = store::read_json(*stored);
        if (credential && holds_secret(credential.value()))
            creds[*id] = credential.take();
    }
    Json ai_keys = Json::object();
    for (auto const& [provider, key] : store::ai_keys_load())
        ai_keys[provider] = key;
    return Json { { "aiKeys", std::move(ai_keys) }, { "creds", std::move(creds) }, { "hosts", Json(std::move(hosts)) }, { "preferences", std::move(preferences) } };
}

Result<Json> collect_payload(Json preferences)
{
    return collect_data(std::move(preferences));
}

Result<Unit> check_payload_shape(Json const& payload)
{
    bool const fits = payload.is_object() && payload.contains("hosts") && payload["hosts"].is_array() && payload.contains("creds")
        && payload["creds"].is_object() && (!payload.contains("aiKeys") || payload["aiKeys"].is_object());
    if (!fits)
        return fail("The synced data has an unknown format");
    return Unit {};
}

Result<Json> apply_data(Json const& payload)
{
    TRY_OK(check_payload_shape(payload));
    Json hosts = Json::array();
    for (auto const& host : payload["hosts"])
        hosts.push_back(strip_host_secrets(host));
    auto written = store::update_hosts([&](Json const& current) -> Result<Json> {
        std::vector<std::string> previous_ids;
        if (current.is_array())
            for (auto const& host : current)
                if (auto id = host_id(host); id && is_synced_id(*id))
                    previous_ids.push_back(*id);
        TRY_OK(store::update_secrets([&](store::SecretMap& entries) { return write_credentials(entries, previous_ids, payload); }));
        return hosts;
    });
    if (!written)
        return fail("Could not save the synced data: " + written.error());
    auto preferences = payload.find("preferences");
    return preferences == payload.end() ? Json::object() : *preferences;
}

Result<Unit> remove_local_data()
{
    auto written = store::update_hosts([](Json const&) -> Result<Json> {
        TRY_OK(store::update_secrets([](store::SecretMap& entries) {
            auto const prefix = store::secret_entry_name(store::app_service, "");
            std::erase_if(entries, [&](auto const& entry) {
                std::string_view name = entry.first;
                return name.starts_with(prefix) && is_synced_id(name.substr(prefix.size()));
            });
            return store::ai_keys_replace_entry(entries, {});
        }));
        return Json::array();
    });
    if (!written)
        return fail("Could not remove the data on this device: " + written.error());
    return Unit {};
}

Json merge_payloads(Json const& local, Json const& remote)
{
    Json hosts = local["hosts"];
    std::set<std::string> local_ids;
    for (auto const& host : hosts)
        if (auto id = host_id(host))
            local_ids.insert(*id);
    for (auto const& host : remote["hosts"])
        if (auto id = host_id(host); id && !local_ids.contains(*id))
            hosts.push_back(host);
    Json merged = local;
    merged["hosts"] = std::move(hosts);
    merged["creds"] = overlay(remote["creds"], local["creds"]);
    merged["aiKeys"] = overlay(remote.value("aiKeys", Json::object()), local.value("aiKeys", Json::object()));
    return merged;
}

}
