#pragma once

// The request the page describes with `fetch`, and its checked form that a transfer is built from.

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::net {

// One header as the page sends it: a [name, value] pair.
struct HttpHeader {
    std::string name;
    std::string value;
};

// The `clientConfig` argument of `fetch`. `data` is the request body in base64 (null for none),
// `connectTimeout` is in milliseconds, and `maxRedirections` 0 returns a redirect as the response.
struct ClientConfig {
    std::string method;
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> data;
    std::optional<std::uint64_t> connect_timeout;
    std::optional<std::uint32_t> max_redirections;
};

struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> body;
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::uint32_t max_redirections { 0 };
};

// What a browser's fetch follows before it gives up.
inline constexpr std::uint32_t default_max_redirections = 20;

// Checks the address against the scope and refuses what would not travel as sent: a method or
// header name that is not a token, a header value with a line break, a body that is not base64.
Result<HttpRequest> make_http_request(ClientConfig config);

}
