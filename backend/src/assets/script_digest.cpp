/*
 * Hashes a script's bytes with SHA-256 and wraps the base64 digest in the quoted form that a
 * content security policy expects.
 */
#include "assets/script_digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace vantrel::assets {

std::string csp_script_digest(std::span<std::uint8_t const> plain_script)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(plain_script.data(), plain_script.size(), digest);
    // Base64 of 32 bytes is 44 characters; EVP_EncodeBlock adds a terminating zero.
    char encoded[45];
    // The returned length excludes the terminating zero.
    int const length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded), digest, sizeof digest);
    return "'sha256-" + std::string(encoded, static_cast<std::size_t>(length)) + "'";
}

}
