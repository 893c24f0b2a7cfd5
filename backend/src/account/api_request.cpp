/*
 * Sends one request to the account service and turns the outcome into a status with a JSON body,
 * or a failure text. api_request moves the request into a detached thread, where perform blocks on
 * the transfer, and the awaiting coroutine is resumed with the result. The base URL is read anew
 * for each request, so a changed setting applies from the next one.
 */
#include "account/api_request.h"

#include "account/api_base.h"
#include "base/resume.h"
#include "net/easy_request.h"
#include "store/json_text.h"

#include <thread>

namespace vantrel::account {

namespace {

bool known_method(std::string const& method)
{
    return method == "GET" || method == "PUT" || method == "POST" || method == "DELETE";
}

Result<ApiResponse> perform(ApiRequest const& request)
{
    if (!known_method(request.method))
        return fail("bad method");
    net::RequestOptions options;
    options.url = get_api_base() + request.path;
    options.method = request.method;
    // Plain http is needed for loopback base URLs; accepted_base_url refuses it for other hosts.
    options.protocols = "http,https";
    options.connect_timeout = request.limits.connect;
    options.total_timeout = request.limits.whole;
    if (request.body) {
        TRY(options.body, store::write_json(*request.body, store::JsonStyle::Compact));
    }
    options.header_lines.push_back("content-type: application/json");
    for (auto const& [name, value] : request.extra_headers)
        options.header_lines.push_back(name + ": " + value);
    if (request.token)
        options.header_lines.push_back("authorization: Bearer " + *request.token);
    // A large body would otherwise wait for a "100 Continue" the service does not send.
    options.header_lines.push_back("Expect:");

    auto exchange = net::EasyRequest::blocking(std::move(options));
    if (!exchange)
        return fail("could not start a request");
    std::string response_text;
    exchange->on_body([&response_text](std::string_view data) {
        response_text.append(data);
        // Returning the full size reports the chunk as consumed; by libcurl's convention another
        // count aborts the transfer.
        return data.size();
    });
    TRY(long const status, exchange->perform());
    // 304 is let through because account_pull sends if-none-match and reads it as unchanged; a
    // 302, for example, fails here.
    if (status >= 300 && status < 400 && status != 304)
        return fail("the server answered with a redirection (" + std::to_string(status) + ")");
    ApiResponse response { static_cast<std::uint16_t>(status), Json(nullptr) };
    // Text that does not parse leaves the body null, so callers still get the status of, say, a
    // 502 with an HTML page.
    if (auto parsed = store::read_json(response_text))
        response.body = parsed.take();
    return response;
}

}

asio::awaitable<Result<ApiResponse>> api_request(ApiRequest request)
{
    return resume_on_executor<Result<ApiResponse>>([request = std::move(request)](auto resume) mutable {
        std::thread([request = std::move(request), resume = std::move(resume)]() mutable { resume(perform(request)); }).detach();
    });
}

}
