#pragma once

// The page as the backend sees it: application events and per-call channels, pushed to the
// main view in batches with a bound on what is in flight.

#include "gui/gobject_ref.h"
#include "ipc/channel.h"
#include "ipc/dispatcher.h"

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel::gui {

class WebPage final : public ipc::PageLink, public std::enable_shared_from_this<WebPage> {
public:
    explicit WebPage(WebKitWebView* view);
    ~WebPage() override;

    void emit(std::string_view event, Json payload) override;
    // Main thread: emits `event` and calls `taken(true)` once the page's handlers of it have run,
    // or `taken(false)` when they cannot: nobody listens, the page is replaced or its script
    // fails. Not called at all once the page is detached.
    void emit_taken(std::string_view event, Json payload, std::function<void(bool taken)> taken);
    std::shared_ptr<ipc::Channel> channel(std::uint64_t id) override;

    // Main thread: the page subscribes to or drops an application event.
    void listen(std::string const& event);
    void unlisten(std::string const& event);
    bool listens(std::string const& event) const;

    // Main thread: the view is being destroyed; nothing is pushed any more.
    void detach();

    // Main thread: the page asks for the next messages of channel `id`, which it pulls instead
    // of having them pushed; it asks once before handing the channel to a call. `reply` gets the
    // next batch, {"texts": [...], "json": bool}, as soon as there is one, or null once the
    // channel's sender is gone and all it sent was taken. The page asks again once it has
    // handled the last batch; meanwhile the next one gathers, up to the channel's backlog,
    // which then holds the sender: one request in flight is the channel's flow control. A
    // request that was still waiting gets null.
    void take(std::uint64_t id, std::shared_ptr<ipc::Reply> reply);

    // Backlog (queued plus pushes in flight; a pulled batch counts until it is answered) under
    // which a channel's sender may go on, unless the channel was limited to less.
    static constexpr std::size_t kReadyBacklog = 8 * 1024 * 1024;

private:
    class PageChannel;
    struct Message {
        std::string text;
        bool is_json { false };
    };
    struct ChannelQueue {
        std::deque<Message> pending;
        std::size_t backlog { 0 };
        std::size_t ready_backlog { kReadyBacklog };
        int in_flight { 0 };
        std::vector<std::function<void()>> waiters;
        // Pulled channels: the page's waiting request, and whether the sender is gone.
        bool pulled { false };
        std::shared_ptr<ipc::Reply> take;
        bool sender_gone { false };
    };
    struct Texts {
        std::vector<std::string> texts;
        std::size_t bytes { 0 };
        bool is_json { false };
    };
    struct Event {
        std::string name;
        std::string payload;
        std::function<void(bool)> taken;
    };
    struct Batch;

    // Main thread: the main frame started loading a new document; every channel and
    // subscription of the old one is gone.
    void reset();

    void send(std::uint64_t generation, std::uint64_t id, std::size_t ready_backlog, Json message);
    void when_ready(std::uint64_t generation, std::uint64_t id, std::size_t ready_backlog, std::function<void()> ready);
    bool is_closed(std::uint64_t generation) const;
    void sender_gone(std::uint64_t generation, std::uint64_t id);
    // The next messages of a queue that travel together: of one kind, up to a batch's bytes.
    static Texts next_texts(ChannelQueue& queue);

    enum class Urgency {
        Gather,
        PageWaits,
    };
    void schedule_flush_locked(Urgency urgency);
    static gboolean flush_callback(gpointer self);
    void flush();
    void push(std::unique_ptr<Batch> batch);
    void delivered(Batch& batch, bool ran);

    WebKitWebView* m_view;
    SignalConnection m_load_started;
    mutable std::mutex m_mutex;
    std::uint64_t m_generation { 1 };
    bool m_detached { false };
    // The priority of the most urgent flush scheduled.
    std::optional<int> m_flush_priority;
    int m_in_flight { 0 };
    std::set<std::string> m_listened;
    std::vector<Event> m_events;
    std::unordered_map<std::uint64_t, ChannelQueue> m_channels;
};

}
