#pragma once

// What the updater's tests release against: minisign keys made with Debian's minisign at test
// time (the secret half only ever in a temporary folder), and a real HTTPS server on 127.0.0.1
// (https_server.py) with a self-signed certificate made with openssl for the test.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vantrel::testing {

// Runs `argv` (argv[0] looked up on PATH) with no input and its output in `log`; its exit status.
int run_program(std::vector<std::string> const& argv, std::filesystem::path const& log);

std::string read_file(std::filesystem::path const& path);
void write_file(std::filesystem::path const& path, std::string_view bytes);

enum class SignatureForm {
    Prehashed,
    Legacy,
};

class MinisignKey {
public:
    // A new key pair without a password in `folder`.
    explicit MinisignKey(std::filesystem::path folder);

    // For tools that sign with it (scripts/release).
    std::filesystem::path secret_key_file() const { return m_folder / "key.sec"; }
    // The public key file's text.
    std::string public_key_file() const;
    // As the configuration holds it: base64 of the public key file.
    std::string public_key_base64() const;
    // The text of the signature file of `file`, made by minisign.
    std::string sign(std::filesystem::path const& file, std::string const& trusted_comment, SignatureForm form = SignatureForm::Prehashed) const;

private:
    std::filesystem::path m_folder;
};

class HttpsServer {
public:
    explicit HttpsServer(std::filesystem::path folder);
    ~HttpsServer();
    HttpsServer(HttpsServer const&) = delete;
    HttpsServer& operator=(HttpsServer const&) = delete;

    // The files it serves.
    std::filesystem::path const& served() const { return m_served; }
    // The certificate a client must trust.
    std::filesystem::path ca_file() const { return m_state / "cert.pem"; }
    std::string url(std::string_view path) const;
    // The paths asked for so far, in order.
    std::vector<std::string> requests() const;
    // Waits (bounded) until `count` requests have arrived.
    bool wait_for_requests(std::size_t count) const;
    // Lets the answers under /held/ go.
    void release_held() const;

private:
    std::filesystem::path m_served;
    std::filesystem::path m_state;
    pid_t m_pid { -1 };
    int m_port { 0 };
};

}
