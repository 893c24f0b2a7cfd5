#pragma once

// The one way to the account service: a fresh libcurl handle per request, on a thread of its
// own so that a slow service holds no worker. Nothing here is logged: requests carry the
// token and the password.

#include "base/result.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::account {

struct ApiResponse {
    std::uint16_t status { 0 };
    // Null when the body is empty or not JSON.
    Json body;
};

struct RequestLimits {
    std::chrono::milliseconds connect { std::chrono::seconds(10) };
    std::chrono::milliseconds whole { std::chrono::seconds(30) };
};

struct ApiRequest {
    std::string method;
    // Begins with "/"; appended to the base URL.
    std::string path;
    std::optional<std::string> token;
    std::vector<std::pair<std::string, std::string>> extra_headers;
    std::optional<Json> body;
    RequestLimits limits;
};

// The failure text is the transport's ("Cannot reach the server: " + it is the caller's reply):
// no connection or answer within the limits, an unknown method ("bad method"), or a
// redirection (any 3xx but 304), which is never followed. Any other status is an answer.
asio::awaitable<Result<ApiResponse>> api_request(ApiRequest request);

}
