#pragma once

// One HTTP exchange on a libcurl easy handle. The response head is handed over as soon as its
// header block is complete; the body follows piece by piece as the page reads it. While the page
// has not taken what arrived, the transfer pauses, so a large body never sits in memory whole.
//
// The page side (any thread) sends, reads and cancels; the client's loop thread feeds the
// transfer from libcurl's callbacks. One mutex guards the state between them.

#include "base/result.h"
#include "net/easy_request.h"
#include "net/http_request.h"

#include <curl/curl.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::net {

struct ResponseHead {
    int status { 0 };
    std::string status_text;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct BodyChunk {
    std::string data;
    // The body ended with this piece.
    bool done { false };
};

// Above this many unread bytes the transfer pauses until the page reads.
inline constexpr std::size_t unread_body_limit = 1024 * 1024;
// The most one read hands over; a read never waits to fill it.
inline constexpr std::size_t max_chunk_size = 256 * 1024;

inline constexpr std::string_view cancelled_message = "request cancelled";

// The callbacks it is given run with the transfer's lock held: they may only hand their answer on.
class Transfer {
public:
    using HeadCallback = std::function<void(Result<ResponseHead>)>;
    using ChunkCallback = std::function<void(Result<BodyChunk>)>;

    enum class Resume {
        NotNeeded,
        Needed,
    };

    static Result<std::shared_ptr<Transfer>> create(HttpRequest request);
    ~Transfer();
    Transfer(Transfer const&) = delete;
    Transfer& operator=(Transfer const&) = delete;

    CURL* easy() const { return m_request->easy(); }

    // Page side.
    // False when the request was already sent or cancelled.
    bool claim_send();
    bool was_sent() const;
    // `done` receives the head once its header block is complete, or the failure of the request.
    void expect_head(HeadCallback done);
    // `done` receives the next piece as soon as there is one. Needed: the caller must have the
    // client resume the paused transfer.
    Resume read(ChunkCallback done);
    // Fails everything still waiting; the client takes the handle out of its loop.
    void cancel();
    bool is_cancelled() const;

    // Loop side.
    // Before the client lets libcurl go on with a paused transfer.
    void mark_resumed();
    void finish(CURLcode code);

private:
    enum class Phase {
        Prepared,
        AwaitingHead,
        ReceivingBody,
        Ended,
        Failed,
        Cancelled,
    };

    Transfer(std::uint32_t max_redirections, std::unique_ptr<EasyRequest> request);

    void take_header_line(std::string_view line);
    std::size_t take_body(std::string_view data);
    bool is_followed_redirect() const;
    void complete_head();
    void serve_readers();

    std::uint32_t const m_max_redirections;
    std::unique_ptr<EasyRequest> m_request;

    mutable std::mutex m_mutex;
    Phase m_phase { Phase::Prepared };
    std::string m_failure;
    ResponseHead m_head;
    HeadCallback m_head_waiter;
    std::string m_unread;
    std::deque<ChunkCallback> m_readers;
    bool m_paused { false };
    bool m_resume_requested { false };
};

}
