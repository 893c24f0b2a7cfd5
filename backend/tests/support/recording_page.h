#pragma once

// A page for tests: channels that record what the backend streams and hold it back like a
// page that has not taken it yet, and a link that records the events it is sent.

#include "ipc/channel.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::testing {

class RecordingChannel final : public ipc::Channel {
public:
    // The channel is ready while fewer than `capacity` bytes wait for the page to take them.
    explicit RecordingChannel(std::size_t capacity = std::numeric_limits<std::size_t>::max());

    void send(Json message) override;
    void when_ready(std::function<void()> ready) override;
    bool is_closed() const override; // a test's page never goes away

    // The page takes everything that waits; readiness callbacks fire when due.
    std::vector<Json> take_all();
    // take_all() as one text: the string messages joined.
    std::string take_text();
    // Waits until a message waits to be taken or `limit` elapses; true when one does.
    bool wait_for_message(std::chrono::milliseconds limit);
    // Waits until a sender waits for the page to take what is queued (it cannot send more).
    bool wait_until_held_back(std::chrono::milliseconds limit);
    // Whether a sender waits for the page now.
    bool holds_back() const;
    // Waits until the backend has let go of every reference to this channel that it took from
    // the page: the tasks that could send on it have ended.
    bool wait_until_let_go(std::chrono::milliseconds limit);

    // The most bytes that ever waited at once: a string counts its length, other JSON the
    // length of its text.
    std::size_t max_queued_bytes() const;

private:
    friend class RecordingPage;
    void release_ready(std::unique_lock<std::mutex>& lock);
    void taken();
    void let_go();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_references_taken { 0 };
    std::size_t m_references_held { 0 };
    std::size_t const m_capacity;
    std::vector<Json> m_queue;
    std::vector<std::function<void()>> m_waiting;
    std::size_t m_queued_bytes { 0 };
    std::size_t m_max_queued_bytes { 0 };
};

class RecordingPage final : public ipc::PageLink {
public:
    struct Event {
        std::string name;
        Json payload;
    };

    void emit(std::string_view event, Json payload) override;
    std::shared_ptr<ipc::Channel> channel(std::uint64_t id) override;

    // Makes `id` a channel reference that calls may carry.
    void add_channel(std::uint64_t id, std::shared_ptr<RecordingChannel> channel);

    std::vector<Event> events() const;
    std::size_t count(std::string_view event) const;
    // Waits until `event` was emitted at least `times` times or `limit` elapses.
    bool wait_for(std::string_view event, std::chrono::milliseconds limit, std::size_t times = 1);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_emitted;
    std::vector<Event> m_events;
    std::map<std::uint64_t, std::shared_ptr<RecordingChannel>> m_channels;
};

}
