/*
 * Prepares the libssh options of a new client session. The key types recorded for a host go
 * through host_key_algorithms, which moves their signature algorithms ahead of the default ones;
 * apply_client_config then sets that list together with the fixed preference strings.
 * ConnectionLoop::connect calls it before ssh_connect, and that order matters because the
 * negotiation works from these options.
 */
#include "ssh/client_config.h"

#include <algorithm>
#include <cstdint>

namespace vantrel::ssh {

namespace {

// libssh 0.10 knows neither mlkem768x25519-sha256 nor diffie-hellman-group17/15-sha512, and
// adds "ext-info-c" and "kex-strict-c-v00@openssh.com" by itself.
constexpr char const* key_exchange = "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group-exchange-sha256,"
                                     "diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,diffie-hellman-group14-sha256";
constexpr char const* ciphers = "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
constexpr char const* macs = "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256";
// No compression comes first, so zlib is used only with a server that does not offer "none".
constexpr char const* compression = "none,zlib,zlib@openssh.com";
// Client keys never sign with SHA-1 ("ssh-rsa"): modern servers refuse it.
constexpr char const* client_key_algorithms = "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,"
                                              "rsa-sha2-512,rsa-sha2-256";

// The order is the preference order, and the list is also the filter for recorded types: a name
// missing here is never offered.
std::vector<std::string> const& default_host_key_algorithms()
{
    static std::vector<std::string> const names { "ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
        "ecdsa-sha2-nistp521", "rsa-sha2-512", "rsa-sha2-256", "ssh-rsa" };
    return names;
}

// The algorithms under which a key type signs.
std::vector<std::string> algorithms_of_type(std::string const& type)
{
    // An RSA key is stored as "ssh-rsa" whatever hash it signs with, so one recorded type stands
    // for three algorithms, the SHA-2 ones first.
    if (type == "ssh-rsa")
        return { "rsa-sha2-512", "rsa-sha2-256", "ssh-rsa" };
    return { type };
}

}

// Recorded {"ssh-rsa"} gives "rsa-sha2-512,rsa-sha2-256,ssh-rsa,ssh-ed25519," and then the three
// ecdsa names. With nothing recorded the result is the default order.
std::string host_key_algorithms(std::vector<std::string> const& recorded_types)
{
    std::vector<std::string> ordered;
    for (auto const& type : recorded_types) {
        for (auto const& algorithm : algorithms_of_type(type)) {
            bool offered = std::find(default_host_key_algorithms().begin(), default_host_key_algorithms().end(), algorithm)
                != default_host_key_algorithms().end();
            // A recorded type outside the default list is dropped, and a type recorded twice adds
            // its algorithms once.
            if (offered && std::find(ordered.begin(), ordered.end(), algorithm) == ordered.end())
                ordered.push_back(algorithm);
        }
    }
    // The remaining defaults follow, so a server that no longer has the recorded key type can
    // still negotiate and reach the host-key check.
    for (auto const& algorithm : default_host_key_algorithms()) {
        if (std::find(ordered.begin(), ordered.end(), algorithm) == ordered.end())
            ordered.push_back(algorithm);
    }
    std::string joined;
    for (auto const& algorithm : ordered)
        joined += (joined.empty() ? "" : ",") + algorithm;
    return joined;
}

Result<Unit> apply_client_config(ssh_session session, std::vector<std::string> const& recorded_types, int fd)
{
    // The table below holds addresses of these locals, so they must live until the loop over it
    // has finished.
    int const off = 0;
    int const quiet = SSH_LOG_NOLOG;
    // New keys are negotiated after 1 GiB of data or one hour. libssh reads both limits through an
    // untyped pointer, as 64 and 32 bits, so the widths must stay.
    std::uint64_t const rekey_bytes = 1'073'741'824;
    std::uint32_t const rekey_seconds = 3600;
    auto const hostkeys = host_key_algorithms(recorded_types);
    socket_t socket = fd;

    // Numbers go in by address and texts as the character pointer itself; the compiler cannot
    // check that a value suits its option.
    struct Setting {
        ssh_options_e option;
        void const* value;
    };
    Setting const settings_list[] = {
        { SSH_OPTIONS_LOG_VERBOSITY, &quiet },
        { SSH_OPTIONS_PROCESS_CONFIG, &off },
        { SSH_OPTIONS_KNOWNHOSTS, "/dev/null" },
        { SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null" },
        { SSH_OPTIONS_KEY_EXCHANGE, key_exchange },
        { SSH_OPTIONS_HOSTKEYS, hostkeys.c_str() },
        { SSH_OPTIONS_CIPHERS_C_S, ciphers },
        { SSH_OPTIONS_CIPHERS_S_C, ciphers },
        { SSH_OPTIONS_HMAC_C_S, macs },
        { SSH_OPTIONS_HMAC_S_C, macs },
        { SSH_OPTIONS_COMPRESSION_C_S, compression },
        { SSH_OPTIONS_COMPRESSION_S_C, compression },
        { SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES, client_key_algorithms },
        { SSH_OPTIONS_REKEY_DATA, &rekey_bytes },
        { SSH_OPTIONS_REKEY_TIME, &rekey_seconds },
        { SSH_OPTIONS_FD, &socket },
    };
    // Stops at the first option libssh rejects and returns its text; options set before that stay
    // set on the session.
    for (auto const& setting : settings_list) {
        if (ssh_options_set(session, setting.option, setting.value) != SSH_OK)
            return fail(ssh_get_error(session));
    }
    return Unit {};
}

}
