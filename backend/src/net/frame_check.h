#pragma once

// Whether a site lets another page show it inside a frame: one GET whose body is never read,
// redirects followed, and only the last response's headers judged.

#include "net/transfer.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <string>

namespace vantrel::net {

// A server that never answers must not hold the browser panel: past this the check answers as
// for no response at all.
inline constexpr std::chrono::seconds kFrameCheckLimit { 10 };

// False for a response that forbids framing (X-Frame-Options, or CSP frame-ancestors).
bool allows_framing(ResponseHead const& head);

// False for an address that is not http or https or for a site that forbids framing; true when
// no response arrives.
asio::awaitable<bool> can_frame(std::string url, std::chrono::milliseconds limit = kFrameCheckLimit);

}
