#pragma once

// An OpenSSH server on 127.0.0.1 that offers one cipher only, so that a client's figures
// belong to that cipher. Public-key logins of the users in `authorized_keys/%u`.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::bench {

class BenchServer {
public:
    BenchServer(std::string const& cipher, std::filesystem::path const& authorized_keys);
    ~BenchServer();
    BenchServer(BenchServer const&) = delete;
    BenchServer& operator=(BenchServer const&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    std::filesystem::path m_folder;
    std::uint16_t m_port { 0 };
    pid_t m_pid { -1 };
};

}
