#pragma once

// AES-256-GCM without associated data, and the system's cryptographic random source.

#include "base/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::store {

inline constexpr std::size_t aes256_key_size = 32;
inline constexpr std::size_t gcm_nonce_size = 12;
inline constexpr std::size_t gcm_tag_size = 16;

// The ciphertext (as long as the plaintext) followed by the 16-byte tag.
Result<std::string> aes256_gcm_seal(std::string_view key, std::string_view nonce, std::string_view plaintext);

// The plaintext; none when the input is too short or the tag does not verify.
std::optional<std::string> aes256_gcm_open(std::string_view key, std::string_view nonce, std::string_view ciphertext_and_tag);

Result<std::string> random_bytes(std::size_t count);

}
