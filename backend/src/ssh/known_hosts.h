#pragma once

// The application's own known-hosts file (`known_hosts` in the data folder, OpenSSH format:
// "host algorithm base64" per line, "[host]:port" for a port other than 22). A host is trusted
// on first contact and its key stored; a changed key is refused and the record kept. A file
// that exists but cannot be read or parsed refuses every connection: it is not first contact.

#include "base/result.h"

#include <libssh/libssh.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::ssh {

class KnownHosts {
public:
    explicit KnownHosts(std::filesystem::path file) : m_file(std::move(file)) { }

    // The file in the application data folder.
    static Result<KnownHosts> in_data_folder();

    // The key types on record for this host and port, in file order.
    Result<std::vector<std::string>> recorded_key_types(std::string const& host, std::uint16_t port) const;

    // Accepts a key on record; stores and accepts a key for a host not on record; refuses a
    // key that differs from every record of the host, naming host, port and the new key's
    // SHA256 fingerprint.
    Result<Unit> verify(std::string const& host, std::uint16_t port, ssh_key presented) const;

    std::filesystem::path const& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// The host field of a record: the host, or "[host]:port" for a port other than 22.
std::string known_hosts_name(std::string const& host, std::uint16_t port);

}
