#pragma once

// The synced data as it travels: the base64 text of nonce (12 bytes), AES-256-GCM tag (16) and
// ciphertext of the payload's canonical JSON text (compact, object members in byte order).

#include "base/result.h"
#include "base/json.h"

#include <string>
#include <string_view>

namespace vantrel::account {

// Under a fresh nonce. Fails for a key that is not 64 hexadecimal digits ("Invalid Length"
// when it decodes to another size).
Result<std::string> encrypt_blob(Json const& value, std::string_view key_hex);

// Fails with "blob too short", "decrypt failed" (any changed byte), or the description of a
// base64, key or JSON fault.
Result<Json> decrypt_blob(std::string_view blob, std::string_view key_hex);

// SHA-256 of the canonical JSON text, as 64 lower-case hexadecimal characters.
Result<std::string> hash_data(Json const& value);

}
