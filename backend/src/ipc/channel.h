#pragma once

#include "base/resume.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::ipc {

// An ordered stream of messages from a backend task to one callback of the page.
class Channel {
public:
    virtual ~Channel() = default;

    // Queues one message; never blocks. Messages arrive in the order they were sent.
    virtual void send(Json message) = 0;

    // Calls `ready` (from any thread) once the page has taken enough of what was queued that
    // the sender may go on, or at once when it already has; this is the back-pressure of
    // every stream to the page. On a closed channel `ready` is called at once.
    virtual void when_ready(std::function<void()> ready) = 0;

    // The page that owned the channel is gone: nothing sent arrives any more.
    virtual bool is_closed() const = 0;

    // Holds the sender back already once `bytes` wait for the page, for a stream whose reader
    // wants what is new soon rather than much at once (a terminal): what waits is shown before
    // the answer to the user's next key. A channel without a bound of its own ignores it.
    virtual void limit_backlog(std::size_t bytes) { (void)bytes; }
};

// Waits until the channel can take more.
inline asio::awaitable<void> wait_until_ready(Channel& channel)
{
    return resume_on_executor<>([&channel](auto resume) { channel.when_ready(std::move(resume)); });
}

// What the backend sees of the page: events, and the channels that calls carried.
class PageLink {
public:
    virtual ~PageLink() = default;

    // Emits an application event to every listener of the page.
    virtual void emit(std::string_view event, Json payload) = 0;

    // The sender for a channel reference that came with a call; null for an id the page never made.
    virtual std::shared_ptr<Channel> channel(std::uint64_t id) = 0;
};

}
