#pragma once

// The configuration every connection gets: algorithm preferences, re-key limits, and none of
// libssh's own configuration or known-hosts files.

#include "base/result.h"

#include <libssh/libssh.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantrel::ssh {

// Nothing but our own keep-alives for this long closes the connection.
inline constexpr std::chrono::seconds inactivity_limit { 3600 };
// Keep-alives still unanswered when the interval passes again drop the connection.
inline constexpr int unanswered_keepalive_limit = 3;

// Host-key algorithms offered, most preferred first; those of the key types already on record
// for the host go first, so that a server with several keys presents the recorded one.
std::string host_key_algorithms(std::vector<std::string> const& recorded_types);

// Sets the options on a new session. `fd` is the connected socket, which the session then owns.
Result<Unit> apply_client_config(ssh_session session, std::vector<std::string> const& recorded_types, int fd);

}
