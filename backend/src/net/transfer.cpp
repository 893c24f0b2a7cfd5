/*
 * Moves one HTTP response from libcurl's callbacks to callbacks waiting on the page side.
 * `m_phase` orders the exchange: claim_send opens it for header lines, complete_head moves it on
 * to the body, and finish or cancel closes it. Body bytes collect in `m_unread`, and serve_readers
 * matches them with queued readers whenever bytes, a reader or an end arrives. When the buffer is
 * full take_body pauses libcurl, and a later read tells its caller to resume it. Public methods
 * and callbacks take the mutex, while the private helpers they call expect it to be held.
 */
#include "net/transfer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace vantrel::net {

namespace {

// A line of only "\r\n" becomes empty, which is how take_header_line recognises the end of a
// header block.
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
    // For "404 Not Found", from_chars stops after "404" and the trimmed remainder is the phrase. A
    // code that cannot be read leaves status 0.
    auto rest = line.substr(space + 1);
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), head.status);
    if (error != std::errc())
        head.status = 0;
    head.status_text = std::string(trim(rest.substr(static_cast<std::size_t>(end - rest.data()))));
}

}

Result<std::shared_ptr<Transfer>> Transfer::create(HttpRequest request)
{
    RequestOptions options;
    for (auto const& header : request.headers) {
        // libcurl drops a header written "Name:"; "Name;" sends it with an empty value.
        options.header_lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // libcurl would otherwise add headers the page did not ask for: "Expect: 100-continue"
    // (a wait of up to a second before large bodies) and a form content type.
    if (!has_header(request.headers, "Expect"))
        options.header_lines.push_back("Expect:");
    // A name with a bare colon tells libcurl to leave out the header it would add itself.
    if (request.body && !has_header(request.headers, "Content-Type"))
        options.header_lines.push_back("Content-Type:");
    options.url = std::move(request.url);
    options.method = std::move(request.method);
    options.protocols = "http,https";
    options.body = std::move(request.body);
    options.max_redirections = request.max_redirections;
    options.connect_timeout = request.connect_timeout;
    options.connect_failure = ConnectFailureText::WithSystemReason;
    auto easy = EasyRequest::for_client_loop(std::move(options));
    if (!easy)
        return fail("could not create an HTTP transfer");
    // Bodies arrive decoded, as a browser's fetch hands them over.
    curl_easy_setopt(easy->easy(), CURLOPT_ACCEPT_ENCODING, "");
    // A proxy's answer to CONNECT is not the response.
    curl_easy_setopt(easy->easy(), CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    std::shared_ptr<Transfer> transfer(new Transfer(request.max_redirections, std::move(easy)));
    // The callbacks hold a raw pointer because the transfer owns the request; a shared_ptr here
    // would form a cycle and neither would be freed.
    transfer->m_request->on_header([raw = transfer.get()](std::string_view line) { raw->take_header_line(line); });
    transfer->m_request->on_body([raw = transfer.get()](std::string_view data) { return raw->take_body(data); });
    return transfer;
}

Transfer::Transfer(std::uint32_t max_redirections, std::unique_ptr<EasyRequest> request)
    : m_max_redirections(max_redirections)
    , m_request(std::move(request))
{
}

Transfer::~Transfer() = default;

// Checking and changing the phase under one lock lets a single caller win. take_header_line
// ignores lines while the phase is Prepared, so the claim has to come before the transfer runs.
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

// complete_head serves only a waiter that is already stored, so this has to be called before the
// head can arrive.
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
    // Asks once per pause: `m_resume_requested` stays set until mark_resumed, so further reads do
    // not request the same resume. If 1 MiB is waiting, one read takes 256 KiB and the remaining
    // 768 KiB is below the limit, so a resume is needed.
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
    // The buffer is emptied first because serve_readers would otherwise hand out its bytes before
    // reporting the cancel.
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

// libcurl may deliver the held piece while it is being unpaused, and that can pause the transfer
// again. Clearing the flags afterwards would lose the new pause.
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
        // Covers a head block that take_header_line held back and that no later response replaced.
        if (m_phase == Phase::AwaitingHead)
            complete_head();
        m_phase = Phase::Ended;
    } else {
        m_failure = m_request->failure_text(code);
        m_phase = Phase::Failed;
        if (m_head_waiter)
            std::exchange(m_head_waiter, nullptr)(fail(m_failure));
    }
    serve_readers();
}

void Transfer::take_header_line(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    // Trailers after the body, and anything after a cancel, are not part of the head.
    if (m_phase != Phase::AwaitingHead)
        return;
    auto const text = trim(line);
    if (text.starts_with("HTTP/")) {
        // Each status line starts a new head, so headers of interim answers and followed redirects
        // do not leak into the final one.
        m_head = {};
        parse_status_line(text, m_head);
    } else if (text.empty()) {
        // A header block ends. Interim answers (100 Continue) and the redirects libcurl
        // follows are not the response.
        bool const interim = m_head.status >= 100 && m_head.status < 200;
        if (!interim && !is_followed_redirect())
            complete_head();
    } else if (auto const colon = text.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon, so a value may contain more of them. Repeated names stay as
        // separate entries in the order received.
        m_head.headers.emplace_back(std::string(trim(text.substr(0, colon))), std::string(trim(text.substr(colon + 1))));
    }
}

std::size_t Transfer::take_body(std::string_view data)
{
    std::lock_guard lock(m_mutex);
    // Claiming the whole piece discards it without raising a write error in libcurl.
    if (m_phase == Phase::Cancelled)
        return data.size();
    // The test comes before the append, so the buffer can exceed the limit by part of one piece.
    if (m_unread.size() >= unread_body_limit) {
        // libcurl keeps this piece and offers it again once resumed.
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    m_unread.append(data);
    serve_readers();
    return data.size();
}

// Without a Location, or with redirects turned off, a 3xx answer is itself the response; a plain
// 304 is one example.
bool Transfer::is_followed_redirect() const
{
    if (m_max_redirections == 0 || m_head.status < 300 || m_head.status >= 400)
        return false;
    return std::any_of(m_head.headers.begin(), m_head.headers.end(), [](auto const& header) {
        return equals_ignoring_case(header.first, "Location") && !header.second.empty();
    });
}

void Transfer::complete_head()
{
    m_head.url = m_request->effective_url();
    m_phase = Phase::ReceivingBody;
    if (m_head_waiter)
        std::exchange(m_head_waiter, nullptr)(m_head);
}

// Answers readers in the order they asked, one piece each, until no reader is left or nothing can
// be said yet. Buffered bytes go before an end or a failure, so data that arrived before an error
// is still delivered.
void Transfer::serve_readers()
{
    while (!m_readers.empty()) {
        std::optional<Result<BodyChunk>> answer;
        if (!m_unread.empty()) {
            BodyChunk chunk;
            if (m_unread.size() <= max_chunk_size) {
                chunk.data = std::move(m_unread);
                // A moved-from string has no guaranteed content, so it is cleared explicitly.
                m_unread.clear();
            } else {
                chunk.data = m_unread.substr(0, max_chunk_size);
                m_unread.erase(0, max_chunk_size);
            }
            // With 600 KiB left after the end, three reads get 256, 256 and 88 KiB, and only the
            // last is marked done. If the end is not yet known when the last bytes go out, a later
            // read gets an empty piece marked done.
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

}
