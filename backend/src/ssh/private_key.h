#pragma once

// A private key read from a file for public-key authentication.

#include "base/result.h"

#include <libssh/libssh.h>

#include <memory>
#include <optional>
#include <string>

namespace vantrel::ssh {

struct KeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using PrivateKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyDeleter>;

// Reads and decodes an OpenSSH or PEM private key, decrypting it with the passphrase when
// one is given. Never prompts on a terminal. Fails with "Cannot read key: " and the reason.
Result<PrivateKey> load_private_key(std::string const& path, std::optional<std::string> const& passphrase);

}
