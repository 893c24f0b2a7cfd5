#pragma once

// The synced payload {aiKeys, creds, hosts, preferences}: gathered from the local stores,
// written back into them, and merged with the service's copy after a version conflict.

#include "base/result.h"
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::account {

// Ids that sync reads and writes: not empty and not the store's own entries ("__...__").
bool is_synced_id(std::string_view id);

// The elements of hosts.json as stored; empty when it cannot be read.
std::vector<Json> read_hosts();
// A copy of a host object without `password` and `passphrase`; anything else gives {}.
Json strip_host_secrets(Json const& host);
// A JSON object whose `password` or `passphrase` is present and not null.
bool holds_secret(Json const& credential);

Json collect_data(Json preferences);
// The same, in the form the blocking pool runs.
Result<Json> collect_payload(Json preferences);

// A payload that apply_data accepts: an object with `hosts` an array, `creds` an object and
// `aiKeys`, when present, an object. Fails with a text meant for the user.
Result<Unit> check_payload_shape(Json const& payload);

// Replaces the local hosts, the credentials of the previous and new hosts (in one rewrite of
// the secret store, inside one change of hosts.json) and, when the payload has `aiKeys`, the
// AI key map. Nothing is touched unless the shape is right. Answers the payload's
// `preferences` (an empty object when it has none).
Result<Json> apply_data(Json const& payload);

// Empties hosts.json, every credential entry and the AI key map (one rewrite of the secret
// store, inside one change of hosts.json), so that another account's data starts from nothing.
// The store's own entries, the session among them, stay.
Result<Unit> remove_local_data();

// The payload last synchronised with the service (pulled and applied, or pushed), kept in the
// secret store for the signed-in user id: the base of the next conflict's merge.
inline constexpr std::string_view sync_base_account = "__account_sync_base__";
Result<Unit> store_sync_base(std::string user_id, Json payload);
// None when no base is stored, or it belongs to another user.
Result<std::optional<Json>> load_sync_base(std::string user_id);
Result<Unit> clear_sync_base();

// Hosts, credentials, AI keys and preferences merged per id or key against the base: a change
// on one side wins over no change on the other, a deletion sticks unless the other side edited
// the entry, an entry edited on both sides keeps the local edit, new entries on either side are
// kept. Without a base every entry counts as new. Both payloads have passed
// check_payload_shape.
Json merge_payloads(Json const& local, Json const& remote, std::optional<Json> const& base);

}
