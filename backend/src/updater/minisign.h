#pragma once

// Minisign signatures (Ed25519), checked with OpenSSL. A public key file is an "untrusted
// comment:" line and base64 of "Ed" + key id (8 bytes) + key (32 bytes). A signature file is
// an untrusted comment, base64 of the form ("Ed": the file itself is signed; "ED": its
// BLAKE2b-512 hash is) + key id + signature (64 bytes), a "trusted comment:" line and base64
// of the global signature over the signature and the trusted comment.

#include "base/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::updater {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id {};
    std::array<std::uint8_t, 32> key {};
};

struct MinisignSignature {
    enum class Form {
        Legacy,
        Prehashed,
    };
    Form form { Form::Prehashed };
    MinisignKeyId key_id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature {};
};

// The text of a public key file (or its base64 line alone).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
// The text of a signature file.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// The key id as minisign prints it (16 hexadecimal digits).
std::string key_id_text(MinisignKeyId const& id);

// Checks the key id, the signature of `file` and the global signature of the trusted comment;
// gives the trusted comment, which only then can be believed.
Result<std::string> verify_minisign(MinisignPublicKey const& key, MinisignSignature const& signature, std::filesystem::path const& file);

}
