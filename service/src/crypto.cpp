/*
 * Makes and checks the service's secrets. Tokens, codes, salts and hex ids all draw on OpenSSL's
 * random generator, and a failure there or in hashing throws instead of returning a value.
 * Passwords go through the deliberately slow Argon2id, while session tokens, too random to guess,
 * need only the fast SHA-256. The one state kept between calls is a decoy hash.
 */
#include "crypto.h"

#include "base/base64.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace vantrel::service {

namespace {

// OWASP's second Argon2id profile: 19 MiB, two passes, one lane.
constexpr std::uint32_t argon2_passes = 2;
// The unit is KiB, so this is 19456. These costs apply to new hashes; a stored one is checked with
// the parameters written inside it.
constexpr std::uint32_t argon2_memory_kib = 19 * 1024;
constexpr std::uint32_t argon2_lanes = 1;
constexpr std::size_t argon2_salt_bytes = 16;
constexpr std::size_t argon2_hash_bytes = 32;

std::string to_hex(unsigned char const* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

}

std::string random_bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // RAND_bytes takes an int, so count must not exceed INT_MAX.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("random source failed");
    return bytes;
}

std::string random_hex(std::size_t byte_count)
{
    auto bytes = random_bytes(byte_count);
    return to_hex(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
}

std::string sha256_hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return to_hex(digest, length);
}

std::string new_session_token()
{
    // 32 bytes give 44 base64 characters, the last of them '=', so the token has 43.
    auto text = base64_encode(random_bytes(32));
    std::string token;
    for (char c : text) {
        if (c == '+')
            token.push_back('-');
        else if (c == '/')
            token.push_back('_');
        else if (c != '=')
            token.push_back(c);
    }
    return token;
}

std::string new_email_code()
{
    // 2^32 is not a multiple of 10^6: redraw the top slice so every code is equally likely.
    constexpr std::uint32_t limit = 4294000000u;
    std::uint32_t value = 0;
    do {
        auto bytes = random_bytes(sizeof value);
        value = 0;
        for (unsigned char byte : bytes)
            value = (value << 8) | byte;
    } while (value >= limit);
    // A draw of 1234000042 leaves 42, which four zeros pad to 000042.
    auto digits = std::to_string(value % 1000000);
    return std::string(6 - digits.size(), '0') + digits;
}

std::string hash_password(std::string_view password)
{
    auto salt = random_bytes(argon2_salt_bytes);
    // The length includes the final null byte, which the conversion to a string below leaves out.
    std::vector<char> encoded(argon2_encodedlen(argon2_passes, argon2_memory_kib, argon2_lanes, argon2_salt_bytes,
        argon2_hash_bytes, Argon2_id));
    int status = argon2id_hash_encoded(argon2_passes, argon2_memory_kib, argon2_lanes, password.data(), password.size(),
        salt.data(), salt.size(), argon2_hash_bytes, encoded.data(), encoded.size());
    if (status != ARGON2_OK)
        throw std::runtime_error(std::string("argon2: ") + argon2_error_message(status));
    return std::string(encoded.data());
}

bool password_matches(std::string const& encoded_hash, std::string_view password)
{
    // A hash that can't be decoded counts as no match, just like a wrong password.
    return argon2id_verify(encoded_hash.c_str(), password.data(), password.size()) == ARGON2_OK;
}

void spend_password_check_time(std::string_view password)
{
    // Hashed once, on the first call; threads that arrive meanwhile wait until it is ready.
    static std::string const decoy = hash_password("decoy password that matches nothing");
    password_matches(decoy, password);
}

bool constant_time_equal(std::string_view left, std::string_view right)
{
    // CRYPTO_memcmp needs equal lengths. Unequal ones return at once, so the time taken hides
    // where the contents differ, but not that the lengths do.
    return left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

}
