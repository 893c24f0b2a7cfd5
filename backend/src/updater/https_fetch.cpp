#include "updater/https_fetch.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace vantrel::updater {

namespace {

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kManifestTimeoutMs = 30'000;
// A download may take long on a slow line, but not stall: under 1 byte/s for 30 s fails.
constexpr long kStallSeconds = 30;
constexpr long kDownloadTimeoutMs = 30 * 60'000;
// Progress goes to the page in pieces of at least this size (and the last one).
constexpr std::size_t kProgressStep = 256 * 1024;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct Exchange {
    Easy easy;
    char error_text[CURL_ERROR_SIZE] {};
};

Result<std::unique_ptr<Exchange>> open_exchange(std::string const& url, HttpsOptions const& options)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto exchange = std::make_unique<Exchange>();
    exchange->easy.reset(curl_easy_init());
    if (!exchange->easy)
        return fail("could not start a request");
    CURL* handle = exchange->easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, exchange->error_text);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "vantrel-updater");
    if (options.ca_file)
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file->c_str());
    return exchange;
}

Result<Unit> perform(Exchange& exchange, std::string const& url)
{
    CURL* handle = exchange.easy.get();
    auto code = curl_easy_perform(handle);
    if (code != CURLE_OK)
        return fail(url + ": " + (exchange.error_text[0] ? std::string(exchange.error_text) : std::string(curl_easy_strerror(code))));
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return fail(url + ": the server answered " + std::to_string(status));
    return Unit {};
}

struct TextBody {
    std::string text;
    std::size_t limit;
    bool too_long { false };
};

std::size_t collect_text(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* body = static_cast<TextBody*>(target);
    if (body->text.size() + size * count > body->limit) {
        body->too_long = true;
        return 0;
    }
    body->text.append(data, size * count);
    return size * count;
}

struct FileBody {
    CURL* handle;
    int fd;
    DownloadProgress const& events;
    bool started { false };
    std::size_t unreported { 0 };
    int write_error { 0 };

    void start()
    {
        if (started)
            return;
        started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        events.started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }

    void report(std::size_t at_least)
    {
        if (unreported > 0 && unreported >= at_least) {
            events.progress(unreported);
            unreported = 0;
        }
    }
};

std::size_t write_file(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* body = static_cast<FileBody*>(target);
    body->start();
    std::size_t const total = size * count;
    for (std::size_t done = 0; done < total;) {
        auto written = ::write(body->fd, data + done, total - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            body->write_error = written < 0 ? errno : ENOSPC;
            return 0;
        }
        done += static_cast<std::size_t>(written);
    }
    body->unreported += total;
    body->report(kProgressStep);
    return total;
}

}

Result<std::string> fetch_text(std::string const& url, HttpsOptions const& options, std::size_t limit)
{
    TRY(auto exchange, open_exchange(url, options));
    TextBody body { {}, limit };
    CURL* handle = exchange->easy.get();
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kManifestTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_text);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    auto outcome = perform(*exchange, url);
    if (body.too_long)
        return fail(url + ": the answer is longer than " + std::to_string(limit) + " bytes");
    if (!outcome)
        return fail(outcome.error());
    return std::move(body.text);
}

Result<Unit> download_to(std::string const& url, int fd, HttpsOptions const& options, DownloadProgress const& events)
{
    TRY(auto exchange, open_exchange(url, options));
    CURL* handle = exchange->easy.get();
    FileBody body { handle, fd, events };
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kDownloadTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Error statuses end the transfer before their body reaches the file.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    auto outcome = perform(*exchange, url);
    if (body.write_error)
        return fail("cannot write the download: " + std::string(std::strerror(body.write_error)));
    if (!outcome)
        return fail(outcome.error());
    body.start();
    body.report(1);
    return Unit {};
}

}
