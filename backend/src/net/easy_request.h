#pragma once

// One HTTP request on a libcurl easy handle: what every user of libcurl sets up the same way
// (address, allowed protocols, time limits, headers, method and body, where the answer goes)
// and the failure text of a finished exchange. The users add only what is their own.

#include "base/result.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::net {

enum class ConnectFailureText {
    // libcurl's own text only.
    AsLibcurlGivesIt,
    // libcurl's text for a failed connect leaves out why; the system's reason is added.
    WithSystemReason,
};

struct RequestOptions {
    std::string url;
    std::string method { "GET" };
    // libcurl's list, as "http,https": for the first request and every redirection followed.
    std::string protocols;
    // Whole lines, "Name: value".
    std::vector<std::string> header_lines;
    std::optional<std::string> body;
    // 0 answers a redirection as the response.
    std::uint32_t max_redirections { 0 };
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> total_timeout;
    // Fails an exchange that moves less than a byte a second for this long.
    std::optional<std::chrono::seconds> stall_timeout;
    std::optional<std::string> user_agent;
    // Trusted instead of the system's certificate bundle when set.
    std::optional<std::filesystem::path> ca_file;
    // Ends the exchange soon after it becomes true.
    std::atomic<bool> const* abandon { nullptr };
    ConnectFailureText connect_failure { ConnectFailureText::AsLibcurlGivesIt };
};

class EasyRequest {
public:
    // Each piece of the body as it arrives: the count taken (anything else fails the exchange),
    // or CURL_WRITEFUNC_PAUSE.
    using BodySink = std::function<std::size_t(std::string_view data)>;
    // Each header line as it arrives, the line break included.
    using HeaderSink = std::function<void(std::string_view line)>;

    // For a request driven by the HTTP client's loop, which set libcurl up on its own thread.
    // Null when libcurl cannot make the handle.
    static std::unique_ptr<EasyRequest> for_client_loop(RequestOptions options);
    // For a request `perform` runs on the calling thread; sets libcurl up once for the process.
    static std::unique_ptr<EasyRequest> blocking(RequestOptions options);

    ~EasyRequest();
    EasyRequest(EasyRequest const&) = delete;
    EasyRequest& operator=(EasyRequest const&) = delete;

    // For options that only one user sets.
    CURL* easy() const { return m_easy; }
    RequestOptions const& options() const { return m_options; }

    // Without a sink the body is dropped.
    void on_body(BodySink sink) { m_body_sink = std::move(sink); }
    void on_header(HeaderSink sink) { m_header_sink = std::move(sink); }

    // The whole exchange on this thread: the response status, or the failure text.
    Result<long> perform();
    std::string failure_text(CURLcode code) const;
    // The announced body length, once the head is in.
    std::optional<std::uint64_t> content_length() const;
    // The address last asked, after the redirections followed.
    std::string effective_url() const;

private:
    explicit EasyRequest(RequestOptions options);
    bool configure();

    static std::size_t take_body(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t take_header(char* data, std::size_t size, std::size_t count, void* self);
    static int check_abandoned(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    RequestOptions m_options;
    CURL* m_easy { nullptr };
    curl_slist* m_header_list { nullptr };
    char m_error_buffer[CURL_ERROR_SIZE] {};
    BodySink m_body_sink;
    HeaderSink m_header_sink;
};

}
