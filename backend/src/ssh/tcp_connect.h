#pragma once

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel::ssh {

// Resolves `host` with the system resolver and connects to its addresses in turn; the socket
// comes back connected, non-blocking, with TCP no-delay. Failures carry the system's text
// (of the last address tried); reaching `deadline` first gives `timeout_text`.
Result<int> open_tcp_connection(std::string const& host, std::uint16_t port,
    std::chrono::steady_clock::time_point deadline, std::string const& timeout_text);

}
