/*
 * Turns the page's ClientConfig into an HttpRequest, or into the message of the first check that
 * fails. The address is checked against the scope and then by libcurl's URL parser, before the
 * method, the headers and the body. The fields are moved into the result after these checks, which
 * still read them.
 */
#include "net/http_request.h"

#include "base/base64.h"
#include "net/url_scope.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace vantrel::net {

namespace {

bool is_token(std::string_view text)
{
    static constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        // Spaces, colons, control characters and non-ASCII bytes are left out, so a name such as
        // "X-A: b" is refused, and so is an empty one.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || punctuation.find(c) != std::string_view::npos;
    });
}

bool is_header_value(std::string_view text)
{
    // The length of 3 is needed for the zero byte to be part of the set; without it the literal
    // would end there.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Result<Unit> check_url_syntax(std::string const& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed)
        return fail("out of memory");
    auto const code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
    if (code != CURLUE_OK)
        return fail("invalid url " + url + ": " + curl_url_strerror(code));
    return Unit {};
}

}

Result<HttpRequest> make_http_request(ClientConfig config)
{
    TRY_OK(check_http_scope(config.url));
    TRY_OK(check_url_syntax(config.url));
    if (!is_token(config.method))
        return fail("invalid HTTP method: " + config.method);
    for (auto const& header : config.headers) {
        if (!is_token(header.name))
            return fail("invalid header name: " + header.name);
        if (!is_header_value(header.value))
            return fail("invalid value of header " + header.name);
    }
    HttpRequest request;
    if (config.data) {
        request.body = base64_decode(*config.data);
        if (!request.body)
            return fail("the request body is not valid base64");
    }
    request.method = std::move(config.method);
    request.url = std::move(config.url);
    request.headers = std::move(config.headers);
    if (config.connect_timeout)
        request.connect_timeout = std::chrono::milliseconds(*config.connect_timeout);
    // An explicit 0 is kept, as value_or replaces only a missing value: missing gives 20, 0 stays
    // 0.
    request.max_redirections = config.max_redirections.value_or(default_max_redirections);
    return request;
}

}
