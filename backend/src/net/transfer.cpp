#include "net/transfer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>

namespace vantrel::net {

namespace {

std::string_view trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool has_header(std::vector<HttpHeader> const& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(), [name](auto const& header) { return equals_ignoring_case(header.name, name); });
}

// "HTTP/1.1 404 Not Found": the code and the reason phrase (none in HTTP/2).
void parse_status_line(std::string_view line, ResponseHead& head)
{
    auto const space = line.find(' ');
    if (space == std::string_view::npos)
        return;
    auto rest = line.substr(space + 1);
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), head.status);
    if (error != std::errc())
        head.status = 0;
    head.status_text = std::string(trim(rest.substr(static_cast<std::size_t>(end - rest.data()))));
}

}

Result<std::shared_ptr<Transfer>> Transfer::create(HttpRequest request)
{
    std::shared_ptr<Transfer> transfer(new Transfer(std::move(request)));
    if (auto configured = transfer->configure(); !configured)
        return fail(configured.error());
    return transfer;
}

Transfer::Transfer(HttpRequest request)
    : m_request(std::move(request))
{
}

Transfer::~Transfer()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_header_list);
}

Result<Unit> Transfer::configure()
{
    m_easy = curl_easy_init();
    if (!m_easy)
        return fail("could not create an HTTP transfer");

    std::vector<std::string> lines;
    for (auto const& header : m_request.headers) {
        // libcurl drops a header written "Name:"; "Name;" sends it with an empty value.
        lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // libcurl would otherwise add headers the page did not ask for: "Expect: 100-continue"
    // (a wait of up to a second before large bodies) and a form content type.
    if (!has_header(m_request.headers, "Expect"))
        lines.push_back("Expect:");
    if (m_request.body && !has_header(m_request.headers, "Content-Type"))
        lines.push_back("Content-Type:");
    for (auto const& line : lines) {
        auto* appended = curl_slist_append(m_header_list, line.c_str());
        if (!appended)
            return fail("out of memory");
        m_header_list = appended;
    }

    curl_easy_setopt(m_easy, CURLOPT_URL, m_request.url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error_buffer);
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_header_list);
    // Bodies arrive decoded, as a browser's fetch hands them over.
    curl_easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "");
    // A proxy's answer to CONNECT is not the response.
    curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Transfer::body_callback);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    if (m_request.max_redirections > 0) {
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, static_cast<long>(m_request.max_redirections));
    }
    if (m_request.connect_timeout)
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_request.connect_timeout->count()));

    auto const& method = m_request.method;
    if (method == "HEAD") {
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        // Without fields libcurl would read the body from standard input.
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, "");
    } else if (method != "GET" || m_request.body) {
        curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (m_request.body && method != "HEAD") {
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body->size()));
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_request.body->data());
    }
    return Unit {};
}

bool Transfer::claim_send()
{
    std::lock_guard lock(m_mutex);
    if (m_phase != Phase::Prepared)
        return false;
    m_phase = Phase::AwaitingHead;
    return true;
}

bool Transfer::was_sent() const
{
    std::lock_guard lock(m_mutex);
    return m_phase != Phase::Prepared;
}

void Transfer::expect_head(HeadCallback done)
{
    std::lock_guard lock(m_mutex);
    if (m_phase == Phase::Cancelled)
        done(fail(std::string(cancelled_message)));
    else if (m_phase == Phase::Failed)
        done(fail(m_failure));
    else
        m_head_waiter = std::move(done);
}

Transfer::Resume Transfer::read(ChunkCallback done)
{
    std::lock_guard lock(m_mutex);
    m_readers.push_back(std::move(done));
    serve_readers();
    if (m_paused && !m_resume_requested && m_unread.size() < unread_body_limit) {
        m_resume_requested = true;
        return Resume::Needed;
    }
    return Resume::NotNeeded;
}

void Transfer::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_phase == Phase::Cancelled)
        return;
    m_phase = Phase::Cancelled;
    m_unread.clear();
    if (m_head_waiter)
        std::exchange(m_head_waiter, nullptr)(fail(std::string(cancelled_message)));
    serve_readers();
}

bool Transfer::is_cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_phase == Phase::Cancelled;
}

void Transfer::mark_resumed()
{
    std::lock_guard lock(m_mutex);
    m_paused = false;
    m_resume_requested = false;
}

void Transfer::finish(CURLcode code)
{
    std::lock_guard lock(m_mutex);
    if (m_phase == Phase::Cancelled)
        return;
    if (code == CURLE_OK) {
        if (m_phase == Phase::AwaitingHead)
            complete_head();
        m_phase = Phase::Ended;
    } else {
        m_failure = failure_text(code);
        m_phase = Phase::Failed;
        if (m_head_waiter)
            std::exchange(m_head_waiter, nullptr)(fail(m_failure));
    }
    serve_readers();
}

std::size_t Transfer::header_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<Transfer*>(self)->take_header_line(std::string_view(data, size * count));
}

std::size_t Transfer::body_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<Transfer*>(self)->take_body(std::string_view(data, size * count));
}

std::size_t Transfer::take_header_line(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    // Trailers after the body, and anything after a cancel, are not part of the head.
    if (m_phase != Phase::AwaitingHead)
        return line.size();
    auto const text = trim(line);
    if (text.starts_with("HTTP/")) {
        m_head = {};
        parse_status_line(text, m_head);
    } else if (text.empty()) {
        // A header block ends. Interim answers (100 Continue) and the redirects libcurl
        // follows are not the response.
        bool const interim = m_head.status >= 100 && m_head.status < 200;
        if (!interim && !is_followed_redirect())
            complete_head();
    } else if (auto const colon = text.find(':'); colon != std::string_view::npos) {
        m_head.headers.emplace_back(std::string(trim(text.substr(0, colon))), std::string(trim(text.substr(colon + 1))));
    }
    return line.size();
}

std::size_t Transfer::take_body(std::string_view data)
{
    std::lock_guard lock(m_mutex);
    if (m_phase == Phase::Cancelled)
        return data.size();
    if (m_unread.size() >= unread_body_limit) {
        // libcurl keeps this piece and offers it again once resumed.
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    m_unread.append(data);
    serve_readers();
    return data.size();
}

bool Transfer::is_followed_redirect() const
{
    if (m_request.max_redirections == 0 || m_head.status < 300 || m_head.status >= 400)
        return false;
    return std::any_of(m_head.headers.begin(), m_head.headers.end(), [](auto const& header) {
        return equals_ignoring_case(header.first, "Location") && !header.second.empty();
    });
}

void Transfer::complete_head()
{
    char* url = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url);
    m_head.url = url ? url : m_request.url;
    m_phase = Phase::ReceivingBody;
    if (m_head_waiter)
        std::exchange(m_head_waiter, nullptr)(m_head);
}

void Transfer::serve_readers()
{
    while (!m_readers.empty()) {
        std::optional<Result<BodyChunk>> answer;
        if (!m_unread.empty()) {
            BodyChunk chunk;
            if (m_unread.size() <= max_chunk_size) {
                chunk.data = std::move(m_unread);
                m_unread.clear();
            } else {
                chunk.data = m_unread.substr(0, max_chunk_size);
                m_unread.erase(0, max_chunk_size);
            }
            chunk.done = m_phase == Phase::Ended && m_unread.empty();
            answer.emplace(std::move(chunk));
        } else if (m_phase == Phase::Ended) {
            answer.emplace(BodyChunk { {}, true });
        } else if (m_phase == Phase::Failed) {
            answer.emplace(fail(m_failure));
        } else if (m_phase == Phase::Cancelled) {
            answer.emplace(fail(std::string(cancelled_message)));
        } else {
            return;
        }
        auto reader = std::move(m_readers.front());
        m_readers.pop_front();
        reader(std::move(*answer));
    }
}

std::string Transfer::failure_text(CURLcode code) const
{
    std::string text = m_error_buffer[0] ? std::string(m_error_buffer) : std::string(curl_easy_strerror(code));
    // libcurl's text for a failed connect ("Couldn't connect to server") leaves out why.
    long os_error = 0;
    if (code == CURLE_COULDNT_CONNECT && curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0)
        text += " (" + std::string(std::strerror(static_cast<int>(os_error))) + ")";
    return text;
}

}
