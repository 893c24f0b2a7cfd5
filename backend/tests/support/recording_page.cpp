/*
 * Stands in for the page's side of streaming and events, with one mutex and one condition variable
 * for each channel and for the page. Sent messages pile up in a channel until the test takes them,
 * and the queued byte count decides whether a sender's readiness callback runs at once or is kept.
 * Taking the queue is what lets kept callbacks go. References handed out by the page are counted
 * on the channel, so a test can wait until the backend has dropped them.
 */
#include "support/recording_page.h"

#include <algorithm>

namespace vantrel::testing {

namespace {

// A string counts without its quotes: "abc" is 3 bytes here, though its JSON text has 5. An object
// such as {"a":1} counts as 7.
std::size_t size_of(Json const& message)
{
    return message.is_string() ? message.get_ref<std::string const&>().size() : message.dump().size();
}

}

RecordingChannel::RecordingChannel(std::size_t capacity)
    : m_capacity(capacity)
{
}

// Accepts the message even when the channel is at capacity; holding back is left to senders that
// ask when_ready() first.
void RecordingChannel::send(Json message)
{
    std::lock_guard lock(m_mutex);
    m_queued_bytes += size_of(message);
    m_max_queued_bytes = std::max(m_max_queued_bytes, m_queued_bytes);
    m_queue.push_back(std::move(message));
    m_changed.notify_all();
}

void RecordingChannel::when_ready(std::function<void()> ready)
{
    std::unique_lock lock(m_mutex);
    m_waiting.push_back(std::move(ready));
    // With room in the queue the callback runs right here, on the caller's thread, before
    // when_ready() returns. Otherwise it stays in m_waiting until take_all().
    release_ready(lock);
    m_changed.notify_all();
}

bool RecordingChannel::is_closed() const
{
    return false;
}

std::vector<Json> RecordingChannel::take_all()
{
    std::unique_lock lock(m_mutex);
    std::vector<Json> taken = std::move(m_queue);
    m_queue.clear();
    m_queued_bytes = 0;
    // The queue is already empty and counted as zero, and `taken` is local, so callbacks may send
    // new messages without changing what this call returns.
    release_ready(lock);
    return taken;
}

std::string RecordingChannel::take_text()
{
    std::string text;
    // Messages that are not strings are taken from the queue too, but leave no trace in the text.
    for (Json const& message : take_all()) {
        if (message.is_string())
            text += message.get_ref<std::string const&>();
    }
    return text;
}

bool RecordingChannel::wait_for_message(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return !m_queue.empty(); });
}

bool RecordingChannel::wait_until_held_back(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return !m_waiting.empty(); });
}

bool RecordingChannel::holds_back() const
{
    std::lock_guard lock(m_mutex);
    return !m_waiting.empty();
}

bool RecordingChannel::wait_until_let_go(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // At least one reference must have been taken, or a wait that starts before the backend asks
    // for the channel would end at once.
    return m_changed.wait_for(lock, limit, [this] { return m_references_taken > 0 && m_references_held == 0; });
}

void RecordingChannel::taken()
{
    // Nobody is notified, since taking a reference cannot make any of the awaited conditions true.
    std::lock_guard lock(m_mutex);
    ++m_references_taken;
    ++m_references_held;
}

void RecordingChannel::let_go()
{
    std::lock_guard lock(m_mutex);
    --m_references_held;
    m_changed.notify_all();
}

std::size_t RecordingChannel::max_queued_bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_max_queued_bytes;
}

// Callbacks run without the lock: they may send or ask again at once.
void RecordingChannel::release_ready(std::unique_lock<std::mutex>& lock)
{
    // With a capacity of 10, callbacks stay put at 10 queued bytes and run at 9.
    if (m_waiting.empty() || m_queued_bytes >= m_capacity)
        return;
    // Moved out under the lock, so each callback runs once and one that asks again lands in the
    // fresh list rather than in the loop below.
    std::vector<std::function<void()>> due = std::move(m_waiting);
    m_waiting.clear();
    lock.unlock();
    for (auto& ready : due)
        ready();
    lock.lock();
}

void RecordingPage::emit(std::string_view event, Json payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(Event { std::string(event), std::move(payload) });
    m_emitted.notify_all();
}

std::shared_ptr<ipc::Channel> RecordingPage::channel(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_channels.find(id);
    if (found == m_channels.end())
        return nullptr;
    // Each reference the backend takes is counted until it lets go of it.
    auto channel = found->second;
    channel->taken();
    // The returned pointer has its own count, and its deleter frees nothing: it reports let_go()
    // when the last copy goes. The captured `channel` keeps the object alive until then. Two calls
    // for one id count as two references.
    return std::shared_ptr<ipc::Channel>(channel.get(), [channel](ipc::Channel*) { channel->let_go(); });
}

void RecordingPage::add_channel(std::uint64_t id, std::shared_ptr<RecordingChannel> channel)
{
    std::lock_guard lock(m_mutex);
    m_channels[id] = std::move(channel);
}

std::vector<RecordingPage::Event> RecordingPage::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::size_t RecordingPage::count(std::string_view event) const
{
    std::lock_guard lock(m_mutex);
    return std::count_if(m_events.begin(), m_events.end(), [&](Event const& e) { return e.name == event; });
}

bool RecordingPage::wait_for(std::string_view event, std::chrono::milliseconds limit, std::size_t times)
{
    std::unique_lock lock(m_mutex);
    // Events emitted before the call count too. The predicate counts for itself because count()
    // would lock m_mutex a second time.
    return m_emitted.wait_for(lock, limit, [&] {
        return std::size_t(std::count_if(m_events.begin(), m_events.end(), [&](Event const& e) { return e.name == event; })) >= times;
    });
}

}
