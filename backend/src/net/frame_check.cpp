/*
 * Asks a site for a page and judges from the response headers whether it may be framed. can_frame
 * sends the request through one shared HttpClient while a timer runs beside it; whichever ends
 * first resumes the coroutine, and allows_framing then reads the head if there is one.
 */
#include "net/frame_check.h"

#include "net/http_client.h"
#include "net/web_url.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cctype>

namespace vantrel::net {

namespace {

constexpr char kUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

bool same_name(std::string_view a, std::string_view b)
{
    // Comparing sizes first keeps std::equal within b. The casts matter because std::tolower is
    // undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

HttpClient& client()
{
    static HttpClient instance;
    return instance;
}

}

bool allows_framing(ResponseHead const& head)
{
    auto const header = [&](std::string_view name) {
        return std::find_if(head.headers.begin(), head.headers.end(), [&](auto const& entry) { return same_name(entry.first, name); });
    };
    // Presence alone decides: the value is not read, so SAMEORIGIN refuses just as DENY does.
    if (header("x-frame-options") != head.headers.end())
        return false;
    auto const policy = header("content-security-policy");
    if (policy == head.headers.end())
        return true;
    std::string value;
    for (char c : policy->second) {
        auto const byte = static_cast<unsigned char>(c);
        // A value that is not a valid header text cannot be read as a policy.
        if (byte != '\t' && (byte < 32 || byte > 126))
            return true;
        value.push_back(static_cast<char>(std::tolower(byte)));
    }
    return value.find("frame-ancestors") == std::string::npos;
}

asio::awaitable<bool> can_frame(std::string url, std::chrono::milliseconds limit)
{
    auto parsed = parse_web_url(url);
    if (!parsed || (parsed.value().scheme != "http" && parsed.value().scheme != "https"))
        co_return false;
    // The client first: it initialises libcurl on its own thread, where the TLS state is freed.
    HttpClient& http = client();
    // No connect timeout is set, so the timer below bounds the whole wait, redirections included.
    HttpRequest request { "GET", url, { HttpHeader { "user-agent", kUserAgent } }, std::nullopt, std::nullopt, default_max_redirections };
    auto transfer = Transfer::create(std::move(request));
    if (!transfer || !transfer.value()->claim_send())
        co_return true;
    auto const exchange = transfer.take();
    asio::steady_timer deadline(co_await asio::this_coro::executor, limit);
    // Cancelling makes the pending send fail, which ends the wait below with no head. When the
    // timer itself is cancelled, the handler gets an error and does nothing. It holds its own
    // reference to the transfer.
    auto on_deadline = [exchange, &http](std::error_code error) {
        if (!error)
            http.cancel(exchange);
    };
    deadline.async_wait(on_deadline);
    auto head = co_await http.send(exchange);
    deadline.cancel();
    // The body is never read.
    http.cancel(exchange);
    co_return !head || allows_framing(head.value());
}

}
