#pragma once

// Calls of the http module as the page makes them, run on the runtime like the shell runs them.

#include "base/result.h"
#include "base/json.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace vantrel::testing {

// Starts one call; the future holds its outcome.
std::future<Result<Json>> start_call(std::string command, Json args);
// The outcome, or a failure "timed out" when the call has not answered within 10 s.
Result<Json> wait_for(std::future<Result<Json>>& call);
Result<Json> call(std::string command, Json args);

Json get_config(std::string const& url);
// The resource id of the prepared request; 0 (and a test failure) when `fetch` refused it.
std::uint32_t fetch(Json const& client_config);
Result<Json> send(std::uint32_t rid);
Result<Json> read_body(std::uint32_t rid);

struct ReadBody {
    std::string data;
    std::vector<std::size_t> chunk_sizes;
    // Empty when the body ended; otherwise the failure that ended the reading.
    std::string failure;
};

// Reads until the body ends or a read fails.
ReadBody read_to_end(std::uint32_t rid);
// The bytes of one `fetch_read_body` reply.
std::string chunk_bytes(Json const& reply);

}
