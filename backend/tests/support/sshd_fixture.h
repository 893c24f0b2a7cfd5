#pragma once

// A real OpenSSH server on 127.0.0.1 for tests, run as root:
// `/usr/sbin/sshd -D -e -f <config>` with its own host keys, the configuration that the
// end-to-end tests share (tests/fixtures/sshd_config.in: `StrictModes no`, `UsePAM no`,
// password and public-key authentication, `AuthorizedKeysFile <temp>/authorized_keys/%u`),
// `Subsystem sftp /usr/lib/openssh/sftp-server` (or another command) and the options' lines.
// It is ready once a TCP connection reads its "SSH-2.0-" banner; its log is `log_file()`.
//
// Two users exist on the machine for it (made once with useradd/chpasswd, bash as shell):
// `password_user` logs in with `user_password` or any test key, `key_user` only with a test
// key (its password is locked with "*"). The test keys are made once per test binary; all of
// them are authorised for both users.
//
//     auto& sshd = testing::Sshd::shared();     // one server per test binary
//     testing::SshdOptions options;
//     options.pubkey_accepted_algorithms = "rsa-sha2-512,rsa-sha2-256";
//     testing::Sshd rsa_only(options);
//     sshd.port(); sshd.key_file(testing::TestKey::Ed25519);

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

inline constexpr char const* password_user = "vt_pass";
inline constexpr char const* user_password = "vt-Pass-4821";
inline constexpr char const* key_user = "vt_key";

enum class TestKey {
    Ed25519,
    Ed25519Encrypted,  // OpenSSH format, passphrase `test_key_passphrase`
    Rsa,
    RsaEncryptedPem,   // PEM ("Proc-Type: 4,ENCRYPTED"), passphrase `test_key_passphrase`
};
inline constexpr char const* test_key_passphrase = "correct horse";

struct SshdOptions {
    // "PubkeyAcceptedAlgorithms" when not empty.
    std::string pubkey_accepted_algorithms;
    // "AuthenticationMethods" when not empty, e.g. "publickey,password".
    std::string authentication_methods;
    // "Ciphers" when not empty, e.g. "aes256-gcm@openssh.com": every client then uses it.
    std::string ciphers;
    // "LogLevel" when not empty, e.g. "DEBUG1" to see the requests clients send.
    std::string log_level;
    // "MaxSessions": the channels one connection may have open at once.
    int max_sessions { 100 };
    // The command of "Subsystem sftp".
    std::string sftp_server { "/usr/lib/openssh/sftp-server" };
};

class Sshd {
public:
    // Starts a server on a free port; a failure to start throws.
    explicit Sshd(SshdOptions options = {});
    ~Sshd();
    Sshd(Sshd const&) = delete;
    Sshd& operator=(Sshd const&) = delete;

    // The server of this test binary, started on first use with the default options.
    static Sshd& shared();

    std::string host() const { return "127.0.0.1"; }
    std::uint16_t port() const { return m_port; }
    std::filesystem::path const& log_file() const { return m_log; }

    // A private key file (readable only by root); its ".pub" lies beside it.
    static std::filesystem::path key_file(TestKey key);

    // Restarts on the same port with newly made host keys: clients see a changed key.
    void replace_host_keys();

    // Stops (SIGSTOP) the server and every process of its connections, as a machine that has
    // gone silent; `thaw` lets them go on.
    void freeze();
    void thaw();
    // Sends `signal` to the processes of its connections that run `program` ("sftp-server").
    // A process it stopped is let go on by a later SIGCONT and by `thaw`, even once its
    // connection has ended, so that none is left stopped.
    void signal_program(std::string const& program, int signal);

private:
    void write_config() const;
    void make_host_keys() const;
    void launch();
    void stop();

    SshdOptions m_options;
    std::filesystem::path m_folder;
    std::filesystem::path m_log;
    std::uint16_t m_port { 0 };
    pid_t m_pid { -1 };
    std::vector<pid_t> m_stopped_programs;
};

// A loopback listener that accepts connections and never says anything.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(SilentListener const&) = delete;
    SilentListener& operator=(SilentListener const&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    int m_fd { -1 };
    std::uint16_t m_port { 0 };
};

}
