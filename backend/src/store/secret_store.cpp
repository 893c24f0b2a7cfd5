/*
 * Keeps named secrets in one encrypted file and reads or rewrites that file as a whole. A read
 * goes from key file to store file to map, then looks up one name. A change takes the same path,
 * edits the map in memory, moves unusable files aside, makes sure of a key and then encrypts and
 * saves. Both take the mutex first, against other threads, and then the file lock, against other
 * processes. Secrets that cannot be decrypted do not stop a change: it starts from an empty map.
 */
#include "store/secret_store.h"

#include "store/aes_gcm.h"
#include "store/atomic_file.h"
#include "store/data_dir.h"
#include "store/file_lock.h"
#include "store/file_read.h"
#include "store/json_text.h"

#include <filesystem>
#include <mutex>

namespace vantrel::store {

namespace {

constexpr char key_file_name[] = "secure-store.key";
constexpr char store_file_name[] = "secrets.enc";
// Held by every operation, in every process, from reading the key to the end of a save.
constexpr char lock_file_name[] = ".secrets.enc.lock";

// The static is created on first use. The mutex is not recursive, so code that runs under it must
// not call back into the store.
std::mutex& store_lock()
{
    static std::mutex lock;
    return lock;
}

// Belongs under the file lock: without it, a temporary that another process is still writing could
// be deleted before its rename.
void remove_stale_temporaries_of_store(std::filesystem::path const& dir)
{
    remove_stale_temporaries(dir / key_file_name);
    remove_stale_temporaries(dir / store_file_name);
}

enum class KeyState {
    Missing,
    Valid,
    WrongLength,
};

// `bytes` is filled for a Valid key and empty otherwise, so `state` must be looked at first.
struct StoredKey {
    KeyState state;
    std::string bytes;
};

// A key file that exists but cannot be read is a failure; one of the wrong length is not,
// since it can never decrypt anything.
Result<StoredKey> read_key(std::filesystem::path const& dir)
{
    // Two levels of answer: the outer result fails when reading fails, the inner value is empty
    // when there is no file. The second is the normal first run.
    auto content = read_whole_file(dir / key_file_name);
    if (!content)
        return fail(std::string("read ") + key_file_name + ": " + content.error());
    if (!content.value())
        return StoredKey { KeyState::Missing, {} };
    if (content.value()->size() != aes256_key_size)
        return StoredKey { KeyState::WrongLength, {} };
    return StoredKey { KeyState::Valid, std::move(*content.value()) };
}

// Hands out a copy, because `update_secrets` still needs the bytes in `key` afterwards for
// `usable_key`.
std::optional<std::string> decrypting_key(StoredKey const& key)
{
    if (key.state != KeyState::Valid)
        return std::nullopt;
    return key.bytes;
}

// Missing and Unreadable both come with no entries, but an Unreadable file has to be moved aside
// before a save, while a Missing one leaves nothing to keep.
enum class StoreState {
    Missing,
    Valid,
    Unreadable,
};

struct LoadedStore {
    StoreState state;
    SecretMap entries;
    std::string fault;
};

LoadedStore unreadable(std::string fault) { return { StoreState::Unreadable, {}, std::move(fault) }; }

// One entry that is not a string fails the whole map. Skipping it would drop it for good at the
// next save, which writes just what is in the map.
Result<SecretMap> parse_entries(std::string_view plaintext)
{
    // Duplicate names are accepted here: {"a":"1","a":"2"} gives "2" for a.
    TRY(auto parsed, read_json(plaintext));
    if (!parsed.is_object())
        return fail("not a JSON object");
    SecretMap entries;
    for (auto const& [name, value] : parsed.items()) {
        if (!value.is_string())
            return fail("entry " + name + " is not a string");
        entries.emplace(name, value.get<std::string>());
    }
    return entries;
}

// Has no failure result: whatever goes wrong becomes an Unreadable store with its reason in
// `fault`, and the caller decides whether that matters.
LoadedStore load_store(std::filesystem::path const& dir, std::optional<std::string> const& key)
{
    auto content = read_whole_file(dir / store_file_name);
    if (!content)
        return unreadable(content.error());
    if (!content.value())
        return { StoreState::Missing, {}, {} };
    std::string_view sealed = *content.value();
    // A shorter file cannot hold even an empty ciphertext. The check also keeps the `substr` calls
    // below within range.
    if (sealed.size() < gcm_nonce_size + gcm_tag_size)
        return unreadable("too short");
    if (!key)
        return unreadable("no usable key");
    // The split mirrors `save_store`: nonce first, then ciphertext and tag as one piece. A wrong
    // key and altered bytes both end as a failed authentication.
    auto plaintext = aes256_gcm_open(*key, sealed.substr(0, gcm_nonce_size), sealed.substr(gcm_nonce_size));
    if (!plaintext)
        return unreadable("authentication failed");
    auto entries = parse_entries(*plaintext);
    if (!entries)
        return unreadable(entries.error());
    return { StoreState::Valid, entries.take(), {} };
}

// Makes sure a usable key is on disk, moving a wrong one aside first.
Result<std::string> usable_key(std::filesystem::path const& dir, StoredKey key)
{
    if (key.state == KeyState::Valid)
        return std::move(key.bytes);
    if (key.state == KeyState::WrongLength) {
        TRY_OK(keep_aside(dir / key_file_name, "wrong length"));
    }
    auto fresh = random_bytes(aes256_key_size);
    if (!fresh)
        return fail(std::string("write ") + key_file_name + ": " + fresh.error());
    // The key reaches the disk before the store that depends on it. If the save then fails, the
    // next operation finds a valid key and no store, rather than a store without its key.
    if (auto written = write_file_atomically(dir / key_file_name, fresh.value(), FileMode::OwnerOnly); !written)
        return fail(std::string("write ") + key_file_name + ": " + written.error());
    return fresh;
}

Result<Unit> save_store(std::filesystem::path const& dir, std::string_view key, SecretMap const& entries)
{
    Json object = Json::object();
    for (auto const& [name, value] : entries)
        object[name] = value;
    auto plaintext = write_json(object, JsonStyle::Compact);
    if (!plaintext)
        return fail("serialize secrets: " + plaintext.error());
    // Each save draws a new nonce, since AES-GCM loses its protection when a nonce is used twice
    // under one key.
    auto nonce = random_bytes(gcm_nonce_size);
    if (!nonce)
        return fail("encrypt secrets: " + nonce.error());
    auto sealed = aes256_gcm_seal(key, nonce.value(), plaintext.value());
    if (!sealed)
        return fail("encrypt secrets: " + sealed.error());
    // The nonce is not secret and goes in front in the clear, because `load_store` needs it to
    // decrypt.
    auto written = write_file_atomically(dir / store_file_name, nonce.value() + sealed.value(), FileMode::OwnerOnly);
    if (!written)
        return fail(std::string("write ") + store_file_name + ": " + written.error());
    return Unit {};
}

}

std::string secret_entry_name(std::string_view service, std::string_view account)
{
    std::string name(service);
    name += '/';
    name += account;
    return name;
}

std::optional<std::string> secret_get(std::string_view service, std::string_view account)
{
    std::lock_guard lock(store_lock());
    auto dir = ensure_app_data_dir();
    if (!dir)
        return std::nullopt;
    // Reading only waits out a writer; where the lock file cannot be made, no change can be
    // saved either.
    auto file_lock = FileLock::acquire(dir.value() / lock_file_name);
    if (file_lock)
        remove_stale_temporaries_of_store(dir.value());
    // A failed key read is not reported here: it counts as no key, the store then loads as
    // unreadable and the lookup finds nothing.
    auto key = read_key(dir.value());
    auto store = load_store(dir.value(), key ? decrypting_key(key.value()) : std::nullopt);
    auto it = store.entries.find(secret_entry_name(service, account));
    if (it == store.entries.end())
        return std::nullopt;
    return it->second;
}

Result<Unit> update_secrets(SecretChange const& change)
{
    std::lock_guard lock(store_lock());
    TRY(auto dir, ensure_app_data_dir());
    auto file_lock = FileLock::acquire(dir / lock_file_name);
    if (!file_lock)
        return fail(std::string("lock ") + store_file_name + ": " + file_lock.error());
    remove_stale_temporaries_of_store(dir);
    // Unlike in `secret_get`, a failed key read stops here, before anything is moved or written.
    TRY(auto key, read_key(dir));
    auto store = load_store(dir, decrypting_key(key));
    // Runs before any file is moved or written, so a refused change leaves key and store in place.
    // With an unreadable store it sees an empty map.
    if (auto changed = change(store.entries); !changed)
        return changed;
    if (store.state == StoreState::Unreadable) {
        if (auto kept = keep_aside(dir / store_file_name, store.fault); !kept)
            return kept;
    }
    // Reached after an undecryptable store has been moved aside, so a new key never sits beside a
    // store sealed with the old one.
    TRY(auto usable, usable_key(dir, std::move(key)));
    return save_store(dir, usable, store.entries);
}

Result<Unit> secret_set(std::string_view service, std::string_view account, std::string value)
{
    return update_secrets([&](SecretMap& entries) -> Result<Unit> {
        // The value is moved out of the caller's argument, which works because `update_secrets`
        // calls the change at most once.
        entries.insert_or_assign(secret_entry_name(service, account), std::move(value));
        return Unit {};
    });
}

Result<Unit> secret_delete(std::string_view service, std::string_view account)
{
    return update_secrets([&](SecretMap& entries) -> Result<Unit> {
        entries.erase(secret_entry_name(service, account));
        return Unit {};
    });
}

}
