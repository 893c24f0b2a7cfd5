/*
 * Fetches a web page on the calling thread and turns the answer into text. fetch_page runs a loop
 * in which fetch_once makes one request per hop, and all hops share a single deadline set at the
 * start. The next address is fetched only when its host equals the current one; otherwise the
 * caller gets it back as a CrossHostRedirect. A 2xx answer goes to page_text, which chooses a
 * conversion by content type and cuts the result to the length limit. Callbacks report through
 * locals of fetch_once why a socket was refused and whether the body was cut.
 */
#include "net/page_fetch.h"

#include "base/utf8.h"
#include "base/version.h"
#include "net/easy_request.h"
#include "net/html_text.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace vantrel::net {

namespace {

using Clock = std::chrono::steady_clock;

// What the socket callback of one exchange knows and found.
struct SocketCheck {
    LoopbackAccess loopback;
    std::string refusal;
};

// libcurl calls this with the numeric address it is about to connect to. CURL_SOCKET_BAD makes
// that attempt fail with only a general libcurl error, so the reason is left in `check` for
// fetch_once to report.
curl_socket_t open_checked_socket(void* data, curlsocktype, curl_sockaddr* address)
{
    auto& check = *static_cast<SocketCheck*>(data);
    auto const kind = classify_address(&address->addr, address->addrlen);
    if (!may_connect(kind, check.loopback)) {
        check.refusal = "refused to connect to " + address_text(&address->addr, address->addrlen) + ": not a public address ("
            + std::string(address_class_name(kind)) + ")";
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct Answer {
    long status { 0 };
    std::string body;
    bool body_cut { false };
    std::string content_type;
    std::string redirect_url;
};

// The string belongs to the easy handle, so it is copied before the handle goes away. A missing
// value becomes empty text.
std::string info_text(CURL* easy, CURLINFO info)
{
    char* text = nullptr;
    curl_easy_getinfo(easy, info, &text);
    return text ? text : "";
}

Result<Answer> fetch_once(std::string const& url, PageFetchOptions const& options, std::chrono::milliseconds remaining)
{
    RequestOptions request;
    request.url = url;
    request.protocols = "http,https";
    // Connecting may not outlast the fetch: with 4 s left, a connect limit of 10 s becomes 4 s.
    request.connect_timeout = std::min(options.limits.connect, remaining);
    request.total_timeout = remaining;
    request.user_agent = std::string(kProductName) + "/" + kAppVersion;
    request.header_lines = { "Accept: text/html,application/xhtml+xml,text/plain;q=0.9,*/*;q=0.8" };
    request.abandon = options.abandon;
    request.connect_failure = ConnectFailureText::WithSystemReason;
    auto exchange = EasyRequest::blocking(std::move(request));
    if (!exchange)
        return fail("could not start a request");

    SocketCheck check { options.loopback, {} };
    CURL* easy = exchange->easy();
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_checked_socket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &check);
    // A proxy would open the connection for us, to an address this check never sees.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // The body limit counts the decoded bytes, so a small compressed body cannot unpack past it.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");

    Answer answer;
    auto const limit = options.limits.body_bytes;
    exchange->on_body([&answer, limit](std::string_view data) -> std::size_t {
        // The body never grows past `limit`, so this cannot wrap. With a limit of 10 and 8 bytes
        // held, a piece of 5 adds 2 and marks the body as cut, while a piece of 2 fits exactly and
        // does not.
        auto const room = limit - answer.body.size();
        if (data.size() > room) {
            answer.body.append(data.substr(0, room));
            answer.body_cut = true;
            // Accepting fewer bytes than were offered makes libcurl abort the transfer.
            return 0;
        }
        answer.body.append(data);
        return data.size();
    });
    auto performed = exchange->perform();
    // Cutting the body also makes perform() fail, but then the bytes kept so far are a usable
    // answer. For a real failure the refusal says more than libcurl's own error.
    if (!performed && !answer.body_cut)
        return fail(check.refusal.empty() ? performed.error() : check.refusal);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.content_type = info_text(easy, CURLINFO_CONTENT_TYPE);
    answer.redirect_url = info_text(easy, CURLINFO_REDIRECT_URL);
    return answer;
}

// 300 and 304 are left out, so fetch_page reports them as a failed status.
bool is_redirection(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> host_of(std::string const& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK
        || curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::nullopt;
    std::string text = lowered(host);
    curl_free(host);
    return text;
}

enum class BodyKind {
    Html,
    Text,
    Other,
};

BodyKind body_kind(std::string const& content_type)
{
    // Parameters are dropped first: "Text/HTML; charset=utf-8" becomes "text/html".
    auto type = lowered(content_type.substr(0, content_type.find(';')));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    if (type == "text/html" || type == "application/xhtml+xml")
        return BodyKind::Html;
    // An answer without a content type is read as plain text. XHTML also ends in "+xml", so it has
    // to be recognised before this test.
    if (type.empty() || type.starts_with("text/") || type.ends_with("/json") || type.ends_with("+json") || type.ends_with("/xml")
        || type.ends_with("+xml") || type.ends_with("/javascript"))
        return BodyKind::Text;
    return BodyKind::Other;
}

// The longest start of `text` of at most `limit` UTF-16 units, never cutting a character.
std::size_t cut_point(std::string_view text, std::size_t limit)
{
    // With a limit of 3, "a€😀" is cut after 4 bytes: "a" and "€" take one unit each, and the emoji
    // would need two more. Lengths come from lead bytes alone, so the text has to be valid UTF-8.
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto const lead = static_cast<unsigned char>(text[i]);
        std::size_t const length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        std::size_t const width = length == 4 ? 2 : 1;
        if (units + width > limit)
            break;
        units += width;
        i += length;
    }
    return std::min(i, text.size());
}

Result<PageFetchOutcome> page_text(Answer answer, PageFetchLimits const& limits)
{
    auto const kind = body_kind(answer.content_type);
    if (kind == BodyKind::Other)
        return fail("not a text document: " + answer.content_type);
    PageText page { to_utf8_lossy(answer.body), answer.body_cut };
    if (kind == BodyKind::Html)
        page.text = html_to_text(page.text);
    // The limit applies after the HTML conversion, so markup does not use it up.
    if (auto const end = cut_point(page.text, limits.text_length); end < page.text.size()) {
        page.text.resize(end);
        page.truncated = true;
    }
    return PageFetchOutcome(std::move(page));
}

}

Result<PageFetchOutcome> fetch_page(std::string const& url, PageFetchOptions const& options)
{
    auto const deadline = Clock::now() + options.limits.total;
    std::string current = url;
    for (unsigned followed = 0;; ++followed) {
        // Rounding down to whole milliseconds makes a last fraction count as expired, so
        // fetch_once gets at least 1 ms.
        auto const remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return fail("the page did not arrive within " + std::to_string(options.limits.total.count() / 1000) + " s");
        TRY(Answer answer, fetch_once(current, options, remaining));
        if (is_redirection(answer.status) && !answer.redirect_url.empty()) {
            auto const from = host_of(current);
            // An address whose host cannot be read is treated as another host. This comes before
            // the hop count, so a redirect to another host is handed back even when the allowance
            // is used up.
            if (!from || from != host_of(answer.redirect_url))
                return PageFetchOutcome(CrossHostRedirect { answer.status, url, answer.redirect_url });
            // With a limit of 5, five redirects are followed and the sixth fails.
            if (followed == options.limits.same_host_redirections)
                return fail("more than " + std::to_string(followed) + " redirections");
            current = answer.redirect_url;
            continue;
        }
        if (answer.status < 200 || answer.status >= 300)
            return fail("the server answered with status " + std::to_string(answer.status));
        return page_text(std::move(answer), options.limits);
    }
}

}
