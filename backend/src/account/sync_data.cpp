/*
 * Moves the synced payload between the local stores and JSON, and merges two payloads against a
 * common base. Credentials live in the secret store under names made from the app service and the
 * host's id, so the host list decides which entries are collected or replaced. Both functions that
 * rewrite local data change the secrets inside the change of the hosts file. The merge touches no
 * store: it decides entry by entry, using the payload saved by store_sync_base to tell an edit
 * from a deletion.
 */
#include "account/sync_data.h"

#include "store/ai_key_map.h"
#include "store/hosts_file.h"
#include "store/json_text.h"
#include "store/secret_store.h"

#include <set>

namespace vantrel::account {

namespace {

// An empty id or one starting with "__" still counts here; callers that touch the secret store
// must also ask is_synced_id.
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

Result<Unit> write_credentials(store::SecretMap& entries, std::vector<std::string> const& previous_ids, Json const& payload)
{
    // Old entries go first, so a host that lost its password elsewhere loses it here too. With
    // previous ids a and b and creds for b and c, a is erased and b and c are written; entries of
    // other ids stay.
    for (auto const& id : previous_ids)
        entries.erase(store::secret_entry_name(store::app_service, id));
    for (auto const& [id, credential] : payload["creds"].items()) {
        // The keys come from the payload, so they are checked again: one named
        // "__account_session__" would otherwise overwrite the stored session.
        if (!is_synced_id(id) || !holds_secret(credential))
            continue;
        TRY(auto text, store::write_json(credential, store::JsonStyle::Compact));
        entries.insert_or_assign(store::secret_entry_name(store::app_service, id), std::move(text));
    }
    // A payload without aiKeys leaves the current keys alone, while an empty object replaces them
    // with an empty map. Keys that are not texts are skipped.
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
        // Such a host stays in the hosts array; it only gets no credentials.
        if (!id || !is_synced_id(*id))
            continue;
        auto stored = store::secret_get(store::app_service, *id);
        // No entry, unreadable JSON and an entry without a secret are treated alike: the host has
        // no member in creds, and collecting goes on.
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
    // Each contains test stands before its operator[], which on a const object requires the member
    // to exist. The preferences are not checked, so a payload passes with any value there or none.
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
    // The previous ids are taken from the list handed to the callback, so they belong to exactly
    // the hosts being replaced.
    auto written = store::update_hosts([&](Json const& current) -> Result<Json> {
        std::vector<std::string> previous_ids;
        if (current.is_array())
            for (auto const& host : current)
                if (auto id = host_id(host); id && is_synced_id(*id))
                    previous_ids.push_back(*id);
        // The secrets are written before the new list is returned. If that fails, TRY_OK leaves
        // the callback with the failure and update_hosts receives no new list.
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
            // Erased by name, because its id starts with "__" and the filter below would keep it.
            entries.erase(store::secret_entry_name(store::app_service, sync_base_account));
            // Cutting the prefix off leaves the id: "web1" is removed, "__account_session__"
            // stays. Names without the prefix belong to something else and are not touched.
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

Result<Unit> store_sync_base(std::string user_id, Json payload)
{
    // The user id is stored beside the payload so that load_sync_base can turn down a base left by
    // another account.
    TRY(auto text, store::write_json(Json { { "userId", std::move(user_id) }, { "payload", std::move(payload) } }, store::JsonStyle::Compact));
    return store::secret_set(store::app_service, sync_base_account, std::move(text));
}

Result<std::optional<Json>> load_sync_base(std::string user_id)
{
    auto stored = store::secret_get(store::app_service, sync_base_account);
    if (!stored)
        return std::optional<Json> {};
    auto parsed = store::read_json(*stored);
    if (!parsed || !parsed.value().is_object() || parsed.value().value("userId", "") != user_id)
        return std::optional<Json> {};
    auto payload = parsed.value().find("payload");
    // A stored payload of the wrong shape counts as no base, so the merge treats its entries as
    // new instead of relying on members that may not exist.
    if (payload == parsed.value().end() || !check_payload_shape(*payload))
        return std::optional<Json> {};
    return std::optional<Json> { *payload };
}

Result<Unit> clear_sync_base()
{
    return store::secret_delete(store::app_service, sync_base_account);
}

namespace {

// An id's entry on one side, none when that side has no such id.
using Side = std::optional<Json>;

Side entry_of(Json const& object, std::string const& key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    return it == object.end() ? Side {} : Side { *it };
}

// The surviving entry of one id; none deletes it.
Side merge_entry(Side const& local, Side const& remote, Side const& base)
{
    // Also covers an entry missing on both sides, which stays deleted.
    if (local == remote)
        return local;
    // Without a base entry nothing can be called a deletion: the side that has the entry keeps it,
    // and local wins when both do.
    if (!base)
        return local ? local : remote;
    // Only the remote side changed. With port 22 in base and local, a remote 2222 is taken, and a
    // remote without the entry deletes it. Entries are compared whole, so edits to different
    // members of one host are not combined.
    if (local == base)
        return remote;
    if (remote == base)
        return local;
    // Changed on both sides: an edit outlives a deletion, and the local edit wins.
    return local ? local : remote;
}

// Objects keyed by id merged entry by entry; local keys first, in their order, then remote ones.
Json merge_objects(Json const& local, Json const& remote, Json const& base)
{
    Json merged = Json::object();
    auto take = [&](std::string const& key) {
        // The first visit decides, since each visit looks at all three sides. A key that merged to
        // none is not recorded and may be decided again, with the same result.
        if (merged.contains(key))
            return;
        if (auto kept = merge_entry(entry_of(local, key), entry_of(remote, key), entry_of(base, key)))
            merged[key] = std::move(*kept);
    };
    // A key found only in the base is gone from both sides, so visiting it adds nothing to the
    // result.
    for (auto const* side : { &local, &remote, &base })
        if (side->is_object())
            for (auto const& [key, value] : side->items())
                take(key);
    return merged;
}

// Hosts by id, in their order (entries without an id are dropped).
Json hosts_by_id(Json const& hosts, std::vector<std::string>& order)
{
    Json by_id = Json::object();
    if (!hosts.is_array())
        return by_id;
    // The first host with an id wins; later duplicates within the same list are dropped.
    for (auto const& host : hosts)
        if (auto id = host_id(host); id && !by_id.contains(*id)) {
            by_id[*id] = host;
            order.push_back(*id);
        }
    return by_id;
}

Json merge_hosts(Json const& local, Json const& remote, Json const& base)
{
    // Both calls append to the same list, so local ids come first. Local a, b and remote b, c give
    // a, b, b, c, and the placed set reduces that to a, b, c.
    std::vector<std::string> order;
    auto local_hosts = hosts_by_id(local, order);
    auto remote_hosts = hosts_by_id(remote, order);
    // The base only informs the decisions; its order must not bring ids into the result.
    std::vector<std::string> unused;
    auto base_hosts = hosts_by_id(base, unused);
    auto merged = merge_objects(local_hosts, remote_hosts, base_hosts);
    Json hosts = Json::array();
    std::set<std::string> placed;
    // Ids deleted by the merge are still in the order, so each is looked up before it is placed.
    for (auto const& id : order)
        if (merged.contains(id) && placed.insert(id).second)
            hosts.push_back(merged[id]);
    return hosts;
}

Json member_or_empty(Json const& payload, char const* name)
{
    auto it = payload.find(name);
    return it == payload.end() || !it->is_object() ? Json::object() : *it;
}

}

Json merge_payloads(Json const& local, Json const& remote, std::optional<Json> const& base)
{
    Json const no_base = Json::object();
    // A reference to the base or to the named empty object, which has to live as long as the
    // reference does.
    Json const& from = base ? *base : no_base;
    // Starting from the local payload keeps its further members; a member outside the four merged
    // ones that only the remote side has is not taken over.
    Json merged = local;
    merged["hosts"] = merge_hosts(local["hosts"], remote["hosts"], from.value("hosts", Json::array()));
    // Both members exist in the result even when neither side had them, then as empty objects.
    for (auto const* name : { "creds", "aiKeys" })
        merged[name] = merge_objects(member_or_empty(local, name), member_or_empty(remote, name), member_or_empty(from, name));
    // A preference the push leaves out (an empty workspace list) is not a deletion.
    Json local_preferences = member_or_empty(remote, "preferences");
    Json const own_preferences = member_or_empty(local, "preferences");
    // Local values are laid over the remote ones, so a key missing locally looks unchanged from
    // the remote side. With p at 1 in the base, 2 remotely and absent locally, both sides read 2
    // and the result is 2, not a deletion.
    for (auto const& [key, value] : own_preferences.items())
        local_preferences[key] = value;
    merged["preferences"] = merge_objects(local_preferences, member_or_empty(remote, "preferences"), member_or_empty(from, "preferences"));
    return merged;
}

}
