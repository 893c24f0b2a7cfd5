#pragma once

// The real account service as its own process on 127.0.0.1 (a free port), on a fresh SQLite
// file and outbox in a temporary folder; stopped and removed with this object.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace vantrel::testing {

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(ServiceProcess const&) = delete;
    ServiceProcess& operator=(ServiceProcess const&) = delete;

    std::uint16_t port() const { return m_port; }
    // The code of the last verification mail to that address.
    std::string last_code_for(std::string const& email) const;

private:
    std::filesystem::path m_folder;
    pid_t m_pid { -1 };
    std::uint16_t m_port { 0 };
};

}
