/*
 * Turns a password and a hexadecimal salt into the data key with scrypt, and makes the salts. The
 * same password and salt give the same key on every device.
 */
#include "account/key_derivation.h"

#include "base/hex.h"
#include "store/aes_gcm.h"

#include <openssl/evp.h>

namespace vantrel::account {

namespace {

// Changing the cost, block size or parallelism changes every derived key, so existing blobs would
// no longer open.
constexpr std::uint64_t scrypt_cost = 16384;
constexpr std::uint64_t scrypt_block_size = 8;
constexpr std::uint64_t scrypt_parallelism = 1;
constexpr std::size_t key_size = 32;
// 128 * r * N is 16 MiB; leave room above OpenSSL's own accounting.
constexpr std::uint64_t scrypt_max_memory = 64ull * 1024 * 1024;

}

Result<std::string> derive_key_hex(std::string_view password, std::string_view salt_hex)
{
    TRY(auto salt, hex_decode(salt_hex));
    unsigned char key[key_size];
    if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<unsigned char const*>(salt.data()), salt.size(),
            scrypt_cost, scrypt_block_size, scrypt_parallelism, scrypt_max_memory, key, key_size)
        != 1)
        return fail("scrypt failed");
    return hex_encode(std::string_view(reinterpret_cast<char const*>(key), key_size));
}

Result<std::string> random_salt_hex()
{
    // 16 random bytes become 32 hexadecimal characters.
    TRY(auto bytes, store::random_bytes(16));
    return hex_encode(bytes);
}

}
