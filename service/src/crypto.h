#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::service {

std::string random_bytes(std::size_t count);
std::string random_hex(std::size_t byte_count);
std::string sha256_hex(std::string_view text);

// A session token: 32 random bytes as unpadded base64url. Only its SHA-256 is stored.
std::string new_session_token();

// A random number of exactly six decimal digits, leading zeros kept.
std::string new_email_code();

// Argon2id in its self-describing encoded form (parameters and the password's own salt inside).
std::string hash_password(std::string_view password);
bool password_matches(std::string const& encoded_hash, std::string_view password);

// Runs a hash of the same cost as a real check, so that an unknown account takes as long as a
// wrong password.
void spend_password_check_time(std::string_view password);

bool constant_time_equal(std::string_view left, std::string_view right);

}
