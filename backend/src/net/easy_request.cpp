/*
 * Sets up a libcurl easy handle from a RequestOptions, runs it or leaves that to a loop, and turns
 * the outcome into a status or a message. Both factories go through configure(), which gives
 * libcurl the object as the user pointer of the static callbacks; these hand the data to the sinks
 * and read the abandon flag. The handle also points into the object's own buffers, so the object
 * must outlive the transfer, and the sinks belong in place before it starts.
 */
#include "net/easy_request.h"

#include <cstring>
#include <mutex>

namespace vantrel::net {

std::unique_ptr<EasyRequest> EasyRequest::for_client_loop(RequestOptions options)
{
    // The constructor is private, so std::make_unique cannot reach it. The object needs a fixed
    // address, as configure() hands `this` to libcurl.
    std::unique_ptr<EasyRequest> request(new EasyRequest(std::move(options)));
    if (!request->configure())
        return nullptr;
    return request;
}

std::unique_ptr<EasyRequest> EasyRequest::blocking(RequestOptions options)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return for_client_loop(std::move(options));
}

EasyRequest::EasyRequest(RequestOptions options)
    : m_options(std::move(options))
{
}

EasyRequest::~EasyRequest()
{
    // The handle goes first, as it refers to the header list until then. After a configure() that
    // failed early, the list may be null, which curl_slist_free_all accepts.
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_header_list);
}

bool EasyRequest::configure()
{
    m_easy = curl_easy_init();
    if (!m_easy)
        return false;
    for (auto const& line : m_options.header_lines) {
        // A failed append returns null and leaves the old list intact, so m_header_list keeps it
        // for the destructor to free.
        auto* appended = curl_slist_append(m_header_list, line.c_str());
        if (!appended)
            return false;
        m_header_list = appended;
    }

    curl_easy_setopt(m_easy, CURLOPT_URL, m_options.url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, m_options.protocols.c_str());
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, m_options.protocols.c_str());
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error_buffer);
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_header_list);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &EasyRequest::take_header);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &EasyRequest::take_body);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    if (m_options.max_redirections > 0) {
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, static_cast<long>(m_options.max_redirections));
    }
    if (m_options.connect_timeout)
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connect_timeout->count()));
    if (m_options.total_timeout)
        curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.total_timeout->count()));
    if (m_options.stall_timeout) {
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_options.stall_timeout->count()));
    }
    if (m_options.user_agent)
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, m_options.user_agent->c_str());
    if (m_options.ca_file)
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, m_options.ca_file->c_str());
    if (m_options.abandon) {
        // libcurl calls this at least once a second, also while nothing arrives.
        curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &EasyRequest::check_abandoned);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    }

    auto const& method = m_options.method;
    if (method == "HEAD") {
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        // Without fields libcurl would read the body from standard input.
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, "");
    } else if (method != "GET" || m_options.body) {
        // Setting CURLOPT_POSTFIELDS below turns the handle to POST, so a GET with a body needs
        // its method named here. A plain GET is libcurl's default.
        curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (m_options.body && method != "HEAD") {
        // The explicit size lets the body hold zero bytes. libcurl does not copy the data, which
        // stays in m_options; for POST it replaces the empty fields set above.
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_options.body->size()));
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_options.body->data());
    }
    return true;
}

Result<long> EasyRequest::perform()
{
    if (auto code = curl_easy_perform(m_easy); code != CURLE_OK)
        return fail(failure_text(code));
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::string EasyRequest::failure_text(CURLcode code) const
{
    // libcurl may leave the buffer empty, and the general text for the code then stands in. On
    // Linux, errno 111 would add " (Connection refused)" below.
    std::string text = m_error_buffer[0] ? std::string(m_error_buffer) : std::string(curl_easy_strerror(code));
    long os_error = 0;
    if (m_options.connect_failure == ConnectFailureText::WithSystemReason && code == CURLE_COULDNT_CONNECT
        && curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0)
        text += " (" + std::string(std::strerror(static_cast<int>(os_error))) + ")";
    return text;
}

std::optional<std::uint64_t> EasyRequest::content_length() const
{
    curl_off_t length = -1;
    curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // libcurl gives -1 for an unknown length; 0 is a known, empty body and is returned as 0.
    if (length < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

std::string EasyRequest::effective_url() const
{
    char* url = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : m_options.url;
}

std::size_t EasyRequest::take_body(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& request = *static_cast<EasyRequest*>(self);
    // A count other than the one offered is a write error to libcurl, so dropped data is still
    // reported as taken.
    if (!request.m_body_sink)
        return size * count;
    return request.m_body_sink(std::string_view(data, size * count));
}

std::size_t EasyRequest::take_header(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& request = *static_cast<EasyRequest*>(self);
    // When redirections are followed, the lines of the earlier responses arrive here too, status
    // lines included.
    if (request.m_header_sink)
        request.m_header_sink(std::string_view(data, size * count));
    return size * count;
}

int EasyRequest::check_abandoned(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Returning 1 makes libcurl abort the transfer. The pointer is set, as configure() installs
    // this callback only then; the flag must outlive the exchange.
    return static_cast<EasyRequest*>(self)->m_options.abandon->load() ? 1 : 0;
}

}
