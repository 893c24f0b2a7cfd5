/*
 * Fetches a URL over HTTPS either into a string or into an open descriptor. Both ways build the
 * same request, give it a body callback and block in `perform`, during which libcurl hands over
 * the body piece by piece. A callback that wants to stop returns 0 and leaves the reason in its
 * body struct. The caller therefore looks at the struct before the transfer's own result, which
 * would merely say that writing failed.
 */
#include "updater/https_fetch.h"

#include "net/easy_request.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace vantrel::updater {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout { 10'000 };
// Bounds the whole fetch, connecting included.
constexpr std::chrono::milliseconds kManifestTimeout { 30'000 };
// A download may take long on a slow line, but not stall: under 1 byte/s for 30 s fails.
constexpr std::chrono::seconds kStallTime { 30 };
// 30 minutes for the whole download, however steadily it moves; the stall limit works beside it.
constexpr std::chrono::milliseconds kDownloadTimeout { 30 * 60'000 };
// Progress goes to the page in pieces of at least this size (and the last one).
constexpr std::size_t kProgressStep = 256 * 1024;

// Holds what both kinds of fetch share; the callers add their own time limits before the exchange
// is opened.
net::RequestOptions request_options(std::string const& url, HttpsOptions const& options)
{
    net::RequestOptions request;
    request.url = url;
    request.protocols = "https";
    request.max_redirections = 5;
    request.connect_timeout = kConnectTimeout;
    request.user_agent = "vantrel-updater";
    request.ca_file = options.ca_file;
    request.abandon = options.abandon;
    return request;
}

Result<std::unique_ptr<net::EasyRequest>> open_exchange(net::RequestOptions request)
{
    auto exchange = net::EasyRequest::blocking(std::move(request));
    if (!exchange)
        return fail("could not start a request");
    return exchange;
}

// Joins two kinds of failure, a transfer that broke and a completed one with a status other than
// 200, and puts the URL in front of both.
Result<Unit> perform(net::EasyRequest& exchange)
{
    auto const& url = exchange.options().url;
    auto status = exchange.perform();
    if (!status)
        return fail(url + ": " + status.error());
    if (status.value() != 200)
        return fail(url + ": the server answered " + std::to_string(status.value()));
    return Unit {};
}

struct TextBody {
    std::string text;
    std::size_t limit;
    bool too_long { false };
};

std::size_t collect_text(TextBody& body, std::string_view data)
{
    // Checked before appending, so the text never grows past the limit: with a limit of 10 and 8
    // bytes held, a piece of 3 is refused whole.
    if (body.text.size() + data.size() > body.limit) {
        body.too_long = true;
        return 0;
    }
    body.text.append(data);
    return data.size();
}

// State of one download, shared by the callback and `download_to`. It refers to the exchange and
// the events without owning them, and the descriptor stays the caller's to close.
struct FileBody {
    net::EasyRequest const& exchange;
    int fd;
    DownloadProgress const& events;
    std::uint64_t limit;
    bool started { false };
    std::uint64_t written { 0 };
    std::size_t unreported { 0 };
    int write_error { 0 };
    bool too_long { false };

    void start()
    {
        if (started)
            return;
        started = true;
        // Asked for when the body begins, because the response headers that carry the length have
        // arrived by then.
        events.started(exchange.content_length());
    }

    // Calls with a large `at_least` hold small amounts back; a call with 1 hands over whatever
    // remains.
    void report(std::size_t at_least)
    {
        if (unreported > 0 && unreported >= at_least) {
            events.progress(unreported);
            unreported = 0;
        }
    }
};

std::size_t write_file(FileBody& body, std::string_view data)
{
    body.start();
    auto const announced = body.exchange.content_length();
    // `written` never passes `limit`, so the subtraction cannot wrap around. With a limit of 100
    // and 90 written, a piece of 11 is refused and one of 10 still fits.
    if ((announced && *announced > body.limit) || data.size() > body.limit - body.written) {
        body.too_long = true;
        return 0;
    }
    body.written += data.size();
    // `write` may take part of the data, so the loop goes on from `done` until the piece is
    // complete.
    for (std::size_t done = 0; done < data.size();) {
        auto written = ::write(body.fd, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A result of 0 sets no `errno`, so it is reported as a full disk; a 0 stored here
            // would read as no error.
            body.write_error = written < 0 ? errno : ENOSPC;
            return 0;
        }
        done += static_cast<std::size_t>(written);
    }
    body.unreported += data.size();
    // Pieces of 16384 bytes, for example, are reported once after every sixteenth, which makes
    // 262144.
    body.report(kProgressStep);
    return data.size();
}

}

Result<std::string> fetch_text(std::string const& url, HttpsOptions const& options, std::size_t limit)
{
    auto request = request_options(url, options);
    request.total_timeout = kManifestTimeout;
    TRY(auto exchange, open_exchange(std::move(request)));
    TextBody body { {}, limit };
    exchange->on_body([&body](std::string_view data) { return collect_text(body, data); });
    auto outcome = perform(*exchange);
    // Comes before `outcome`, which has failed too in this case but does not know about the limit.
    if (body.too_long)
        return fail(url + ": the answer is longer than " + std::to_string(limit) + " bytes");
    if (!outcome)
        return fail(outcome.error());
    return std::move(body.text);
}

Result<Unit> download_to(std::string const& url, int fd, HttpsOptions const& options, DownloadProgress const& events,
    std::uint64_t limit)
{
    auto request = request_options(url, options);
    request.total_timeout = kDownloadTimeout;
    request.stall_timeout = kStallTime;
    TRY(auto exchange, open_exchange(std::move(request)));
    // Reached by reference from the callback, so it has to stay alive until `perform` returns.
    FileBody body { *exchange, fd, events, limit };
    // Error statuses end the transfer before their body reaches the file.
    curl_easy_setopt(exchange->easy(), CURLOPT_FAILONERROR, 1L);
    exchange->on_body([&body](std::string_view data) { return write_file(body, data); });
    auto outcome = perform(*exchange);
    if (body.too_long)
        return fail(url + ": the package is larger than " + std::to_string(limit) + " bytes");
    if (body.write_error)
        return fail("cannot write the download: " + std::string(std::strerror(body.write_error)));
    if (!outcome)
        return fail(outcome.error());
    // An empty body never reaches the callback, so the start is announced here; after any other
    // body this does nothing.
    body.start();
    // Sends the last bytes, which were too few for a full step.
    body.report(1);
    return Unit {};
}

}
