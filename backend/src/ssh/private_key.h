#pragma once

// A private key read from a file for public-key authentication. Opaque outside ssh/: only
// the sources here see libssh's key type.

#include "base/result.h"

#include <memory>
#include <optional>
#include <string>

struct ssh_key_struct;

namespace vantrel::ssh {

struct KeyDeleter {
    void operator()(ssh_key_struct* key) const;
};
using PrivateKey = std::unique_ptr<ssh_key_struct, KeyDeleter>;

// Reads and decodes an OpenSSH or PEM private key, decrypting it with the passphrase when
// one is given. Never prompts on a terminal. Fails with "Cannot read key: " and the reason.
Result<PrivateKey> load_private_key(std::string const& path, std::optional<std::string> const& passphrase);

}
