/*
 * Seals a JSON value into base64 text, opens it again, and hashes it to recognise unchanged data.
 * Sealing and hashing both start from the same canonical text, and both directions of the cipher
 * take the key as hexadecimal text that decode_key checks first.
 */
#include "account/data_blob.h"

#include "base/hex.h"
#include "base/base64.h"
#include "store/aes_gcm.h"
#include "store/json_text.h"

#include <openssl/evp.h>

namespace vantrel::account {

namespace {

Result<std::string> decode_key(std::string_view key_hex)
{
    TRY(auto key, hex_decode(key_hex));
    // AES-256 needs 32 bytes, which is 64 hexadecimal digits.
    if (key.size() != store::aes256_key_size)
        return fail("Invalid Length");
    return key;
}

Result<std::string> canonical_text(Json const& value)
{
    return store::write_json(value, store::JsonStyle::Compact);
}

}

Result<std::string> encrypt_blob(Json const& value, std::string_view key_hex)
{
    TRY(auto key, decode_key(key_hex));
    // GCM must never use a nonce twice under one key, so each call draws a new one and carries it
    // in the blob.
    TRY(auto nonce, store::random_bytes(store::gcm_nonce_size));
    TRY(auto plaintext, canonical_text(value));
    auto sealed = store::aes256_gcm_seal(key, nonce, plaintext);
    if (!sealed)
        return fail("encrypt failed");
    // The cipher gives ciphertext then tag; the blob carries the tag first.
    std::string_view sealed_bytes = sealed.value();
    // With 100 bytes of plaintext the cipher gives 116: the tag starts at offset 100, and the blob
    // holds 12 + 16 + 100 = 128 bytes before base64.
    auto const tag = sealed_bytes.substr(sealed_bytes.size() - store::gcm_tag_size);
    auto const ciphertext = sealed_bytes.substr(0, sealed_bytes.size() - store::gcm_tag_size);
    return base64_encode(nonce + std::string(tag) + std::string(ciphertext));
}

Result<Json> decrypt_blob(std::string_view blob, std::string_view key_hex)
{
    auto bytes = base64_decode(blob);
    if (!bytes)
        return fail("invalid base64");
    constexpr std::size_t header = store::gcm_nonce_size + store::gcm_tag_size;
    // The header is 28 bytes. Without this check the substr calls below could throw on a shorter
    // blob.
    if (bytes->size() < header)
        return fail("blob too short");
    TRY(auto key, decode_key(key_hex));
    std::string_view all = *bytes;
    auto const nonce = all.substr(0, store::gcm_nonce_size);
    auto const tag = all.substr(store::gcm_nonce_size, store::gcm_tag_size);
    auto const ciphertext = all.substr(header);
    // Puts the tag back behind the ciphertext, the order the cipher expects; a wrong key fails
    // here too.
    auto plaintext = store::aes256_gcm_open(key, nonce, std::string(ciphertext) + std::string(tag));
    if (!plaintext)
        return fail("decrypt failed");
    return store::read_json(*plaintext);
}

Result<std::string> hash_data(Json const& value)
{
    // Hashing the canonical text makes equal values hash alike whatever order their members were
    // added in.
    TRY(auto text, canonical_text(value));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return fail("hash failed");
    return hex_encode(std::string_view(reinterpret_cast<char const*>(digest), length));
}

}
