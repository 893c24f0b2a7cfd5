/*
 * Encrypts and decrypts whole strings with OpenSSL's EVP interface, using a fresh context per
 * call. Sealing appends the tag to the ciphertext, and opening splits it off again and checks it
 * before giving out any plaintext. Sealing reports which step failed, while opening answers none
 * for every failure.
 */
#include "store/aes_gcm.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vantrel::store {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

unsigned char const* bytes(std::string_view text) { return reinterpret_cast<unsigned char const*>(text.data()); }
unsigned char* bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// Reports the oldest queued error and clears the rest, so a later failure does not pick up stale
// text.
Failure openssl_failure(char const* step)
{
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return fail(std::string(step) + ": " + text);
}

// OpenSSL gets the key and nonce as bare pointers and reads their fixed lengths, so the sizes must
// be checked first.
bool valid_key_and_nonce(std::string_view key, std::string_view nonce)
{
    return key.size() == aes256_key_size && nonce.size() == gcm_nonce_size;
}

}

// The caller must not use a nonce twice with the same key; GCM loses its protection then.
Result<std::string> aes256_gcm_seal(std::string_view key, std::string_view nonce, std::string_view plaintext)
{
    if (!valid_key_and_nonce(key, nonce))
        return fail("wrong key or nonce length");
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return openssl_failure("cipher context");
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1)
        return openssl_failure("encrypt init");
    // Room for both parts: 5 bytes of plaintext give 21, with ciphertext at 0 to 4 and the tag at
    // 5 to 20.
    std::string out(plaintext.size() + gcm_tag_size, '\0');
    int length = 0;
    // Empty plaintext skips the update; length stays 0 and the result is the tag alone.
    if (!plaintext.empty()
        && EVP_EncryptUpdate(context.get(), bytes(out), &length, bytes(plaintext), static_cast<int>(plaintext.size())) != 1)
        return openssl_failure("encrypt");
    int final_length = 0;
    if (EVP_EncryptFinal_ex(context.get(), bytes(out) + length, &final_length) != 1)
        return openssl_failure("encrypt final");
    // The tag exists only once the final step has run.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, gcm_tag_size, bytes(out) + plaintext.size()) != 1)
        return openssl_failure("encrypt tag");
    return out;
}

std::optional<std::string> aes256_gcm_open(std::string_view key, std::string_view nonce, std::string_view ciphertext_and_tag)
{
    if (!valid_key_and_nonce(key, nonce) || ciphertext_and_tag.size() < gcm_tag_size)
        return std::nullopt;
    // The size check above keeps this subtraction from wrapping; 21 bytes split into 5 and 16.
    auto ciphertext = ciphertext_and_tag.substr(0, ciphertext_and_tag.size() - gcm_tag_size);
    // A copy, because the control call takes a non-const pointer.
    std::string tag(ciphertext_and_tag.substr(ciphertext.size()));
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;
    std::string plaintext(ciphertext.size(), '\0');
    int length = 0;
    if (!ciphertext.empty()
        && EVP_DecryptUpdate(context.get(), bytes(plaintext), &length, bytes(ciphertext), static_cast<int>(ciphertext.size())) != 1)
        return std::nullopt;
    // The expected tag must be set before the final step, which compares it.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, gcm_tag_size, bytes(tag)) != 1)
        return std::nullopt;
    int final_length = 0;
    // The update has already written plaintext that is not yet verified; it may leave this
    // function only if this step succeeds.
    bool const authentic = EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + length, &final_length) == 1;
    // Clears what a failed check may have queued, so that it does not show up in a later
    // openssl_failure.
    ERR_clear_error();
    if (!authentic)
        return std::nullopt;
    return plaintext;
}

Result<std::string> random_bytes(std::size_t count)
{
    std::string out(count, '\0');
    if (RAND_bytes(bytes(out), static_cast<int>(count)) != 1)
        return openssl_failure("random");
    return out;
}

}
