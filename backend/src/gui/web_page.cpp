/*
 * Carries events and channel messages from any sender to the page. Senders queue text under the
 * mutex and schedule a flush on the main loop, which groups what has gathered into batches. A
 * batch is pushed by evaluating a script, or answers the page's own request once the page has
 * begun to pull that channel. A generation number, raised whenever a new document starts loading,
 * makes old channels and late completions recognisable. Callbacks and replies are run outside the
 * lock, since they may call back in here.
 */
#include "gui/web_page.h"

#include "gui/gobject_ref.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace vantrel::gui {

namespace {

// Limits on pushes whose handlers have not finished: 4 for one channel and 16 for all channels of
// the page together. Event batches are not counted.
constexpr int kChannelPushesInFlight = 4;
constexpr int kPagePushesInFlight = 16;
constexpr std::size_t kBatchBytes = 1024 * 1024;

}

// The sender's end of a channel. It holds the page weakly, so a long-running sender does not keep
// a closed page alive, and it stays bound to the document it was made for.
class WebPage::PageChannel final : public ipc::Channel {
public:
    PageChannel(std::weak_ptr<WebPage> page, std::uint64_t generation, std::uint64_t id)
        : m_page(std::move(page))
        , m_generation(generation)
        , m_id(id)
    {
    }

    ~PageChannel() override
    {
        // Lets a pulled channel end: the page's waiting request gets null once no text is left.
        if (auto page = m_page.lock())
            page->sender_gone(m_generation, m_id);
    }

    void send(Json message) override
    {
        if (auto page = m_page.lock())
            page->send(m_generation, m_id, m_ready_backlog.load(std::memory_order_relaxed), std::move(message));
    }

    void when_ready(std::function<void()> ready) override
    {
        if (auto page = m_page.lock())
            page->when_ready(m_generation, m_id, m_ready_backlog.load(std::memory_order_relaxed), std::move(ready));
        else
            ready();
    }

    bool is_closed() const override
    {
        auto page = m_page.lock();
        return !page || page->is_closed(m_generation);
    }

    // Can only lower the limit, never raise it above kReadyBacklog. Relaxed order is enough
    // because no other data is published through this number.
    void limit_backlog(std::size_t bytes) override { m_ready_backlog.store(std::min(bytes, kReadyBacklog), std::memory_order_relaxed); }

private:
    std::weak_ptr<WebPage> m_page;
    std::uint64_t m_generation;
    std::uint64_t m_id;
    std::atomic<std::size_t> m_ready_backlog { kReadyBacklog };
};

// One script evaluation under way, kept on the heap until WebKit reports its end. It remembers the
// generation and byte count so that delivered() can settle the accounts.
struct WebPage::Batch {
    std::weak_ptr<WebPage> page;
    std::uint64_t generation { 0 };
    std::uint64_t channel { 0 }; // 0: events
    std::size_t bytes { 0 };
    GVariant* arguments { nullptr };
    char const* body { nullptr };
    std::vector<std::function<void(bool)>> taken;
};

WebPage::WebPage(WebKitWebView* view)
    : m_view(view)
    , m_load_started(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_STARTED)
            static_cast<WebPage*>(self)->reset();
    }), this)
{
}

WebPage::~WebPage()
{
    detach();
}

void WebPage::emit(std::string_view event, Json payload)
{
    emit_taken(event, std::move(payload), nullptr);
}

// `taken` gets true if the evaluation succeeded in the document that is still current, and false
// if nobody listens or the document was replaced. After detach() it is not called at all.
void WebPage::emit_taken(std::string_view event, Json payload, std::function<void(bool taken)> taken)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_detached)
            return;
        if (m_listened.contains(std::string(event))) {
            // Serialised here, on the caller's thread. Invalid UTF-8 is replaced, where the
            // default handler would throw.
            m_events.push_back({ std::string(event), payload.dump(-1, ' ', false, Json::error_handler_t::replace), std::move(taken) });
            schedule_flush_locked(Urgency::Gather);
            return;
        }
    }
    if (taken)
        taken(false);
}

std::shared_ptr<ipc::Channel> WebPage::channel(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    // The current generation is fixed into the channel now; after the next reset() its sends are
    // dropped. weak_from_this() needs the page to be owned by a shared_ptr.
    return std::make_shared<PageChannel>(weak_from_this(), m_generation, id);
}

void WebPage::listen(std::string const& event)
{
    std::lock_guard lock(m_mutex);
    m_listened.insert(event);
}

void WebPage::unlisten(std::string const& event)
{
    std::lock_guard lock(m_mutex);
    // One call ends listening however often listen() was called, which fits a page script that
    // reports only its last handler leaving.
    m_listened.erase(event);
}

bool WebPage::listens(std::string const& event) const
{
    std::lock_guard lock(m_mutex);
    return !m_detached && m_listened.contains(event);
}

// Forgets all that belonged to the old document. The callbacks are collected under the lock and
// run after it, because a waiter may well send at once and need the lock itself.
void WebPage::reset()
{
    std::vector<std::function<void()>> waiters;
    std::vector<std::function<void(bool)>> untaken;
    // Dropped outside the lock: a request nobody answers rejects as it goes.
    std::vector<std::shared_ptr<ipc::Reply>> takes;
    bool detached = false;
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        // Completions still on their way carry the old generation and are ignored by delivered().
        // With 3 pushes under way, counting them after this line would take the total to -3.
        m_in_flight = 0;
        m_listened.clear();
        detached = m_detached;
        for (auto& event : m_events)
            if (event.taken)
                untaken.push_back(std::move(event.taken));
        m_events.clear();
        for (auto& [id, queue] : m_channels) {
            for (auto& waiter : queue.waiters)
                waiters.push_back(std::move(waiter));
            if (queue.take)
                takes.push_back(std::move(queue.take));
        }
        m_channels.clear();
    }
    // Senders of the old page go on and find their channel closed.
    for (auto& waiter : waiters)
        waiter();
    if (!detached)
        for (auto& taken : untaken)
            taken(false);
}

void WebPage::detach()
{
    // Disconnected first, so that no load signal calls in while the page is being taken down.
    m_load_started.disconnect();
    {
        std::lock_guard lock(m_mutex);
        // Set before reset(), which reads it to decide that event callbacks are dropped and not
        // called.
        m_detached = true;
    }
    reset();
}

bool WebPage::is_closed(std::uint64_t generation) const
{
    std::lock_guard lock(m_mutex);
    return m_detached || generation != m_generation;
}

// Does nothing for a channel the page has not pulled from. On a pulled one the end is only noted
// while text is pending or no request waits, and take() reports it later.
void WebPage::sender_gone(std::uint64_t generation, std::uint64_t id)
{
    std::shared_ptr<ipc::Reply> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_detached || generation != m_generation)
            return;
        auto it = m_channels.find(id);
        if (it == m_channels.end() || !it->second.pulled)
            return;
        it->second.sender_gone = true;
        if (it->second.pending.empty() && it->second.take) {
            ended = std::move(it->second.take);
            m_channels.erase(it);
        }
    }
    if (ended)
        ended->resolve(Json());
}

// The page's request for the next batch of a channel. The first one switches the channel from
// pushing to pulling for good; a null answer means that nothing more will come through this
// request.
void WebPage::take(std::uint64_t id, std::shared_ptr<ipc::Reply> reply)
{
    std::shared_ptr<ipc::Reply> ended;
    // Only a document that is being replaced leaves a request waiting: the newer one wins.
    std::shared_ptr<ipc::Reply> replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_detached) {
            ended = std::move(reply);
        } else {
            // Creates the entry if nothing has been sent yet, so a request may come before the
            // first message.
            auto& queue = m_channels[id];
            queue.pulled = true;
            replaced = std::move(queue.take);
            // All text has been handed over and the sender is gone, so this request is the one
            // that learns of the end.
            if (queue.pending.empty() && queue.sender_gone) {
                ended = std::move(reply);
                m_channels.erase(id);
            } else {
                queue.take = std::move(reply);
                if (!queue.pending.empty())
                    schedule_flush_locked(Urgency::PageWaits);
            }
        }
    }
    if (replaced)
        replaced->resolve(Json());
    if (ended)
        ended->resolve(Json());
}

// Takes the longest run of messages of one kind, text or JSON, from the front, because a batch has
// a single flag for both. The queue must not be empty.
WebPage::Texts WebPage::next_texts(ChannelQueue& queue)
{
    Texts batch;
    batch.is_json = queue.pending.front().is_json;
    // A batch with no bytes yet accepts any size, so a 3 MiB message still travels, alone. After
    // 700 KiB a message of 400 KiB would pass the 1024 KiB limit and waits for the next batch.
    while (!queue.pending.empty() && queue.pending.front().is_json == batch.is_json
        && (batch.bytes == 0 || batch.bytes + queue.pending.front().text.size() <= kBatchBytes)) {
        batch.bytes += queue.pending.front().text.size();
        batch.texts.push_back(std::move(queue.pending.front().text));
        queue.pending.pop_front();
    }
    return batch;
}

void WebPage::send(std::uint64_t generation, std::uint64_t id, std::size_t ready_backlog, Json message)
{
    std::lock_guard lock(m_mutex);
    if (m_detached || generation != m_generation)
        return;
    Message entry;
    // A GVariant string ends at the first NUL: text holding one travels as JSON instead.
    if (message.is_string() && message.get_ref<std::string const&>().find('\0') == std::string::npos) {
        entry.text = std::move(message.get_ref<std::string&>());
    } else {
        entry.text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        entry.is_json = true;
    }
    auto& queue = m_channels[id];
    queue.ready_backlog = ready_backlog;
    // Counts the bytes as they will travel, after serialisation, so the matching subtraction comes
    // out even.
    queue.backlog += entry.text.size();
    queue.pending.push_back(std::move(entry));
    schedule_flush_locked(queue.take ? Urgency::PageWaits : Urgency::Gather);
}

// Runs `ready` at once if the channel is stale, has no queue or is below the limit; otherwise it
// is stored with the queue.
void WebPage::when_ready(std::uint64_t generation, std::uint64_t id, std::size_t ready_backlog, std::function<void()> ready)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_detached && generation == m_generation) {
            auto it = m_channels.find(id);
            // Compared and stored under one lock, so a delivery cannot slip in between and leave
            // the callback behind.
            if (it != m_channels.end() && it->second.backlog >= ready_backlog) {
                it->second.ready_backlog = ready_backlog;
                it->second.waiters.push_back(std::move(ready));
                return;
            }
        }
    }
    ready();
}

void WebPage::schedule_flush_locked(Urgency urgency)
{
    // Idle priority: keystrokes and other input are served before output is pushed, and all
    // that arrived within one main-loop turn leaves in one evaluation per channel. A page that
    // already waits for a pulled channel is answered at the main loop's own priority: on a
    // busy loop an idle source waits behind every frame, and so would the echo of a key.
    int const priority = urgency == Urgency::PageWaits ? G_PRIORITY_DEFAULT : G_PRIORITY_DEFAULT_IDLE;
    // A smaller number is more urgent: default is 0 and idle is 200. With an idle flush scheduled,
    // a waiting page adds a second one at 0; with 0 scheduled, a request for 200 adds nothing. The
    // caller must hold the lock.
    if (m_flush_priority && *m_flush_priority <= priority)
        return;
    // An idle flush still scheduled finds nothing left and ends.
    m_flush_priority = priority;
    // The source owns a heap copy of the weak pointer, freed by the last argument, so a page
    // destroyed before the flush is simply not found.
    g_idle_add_full(priority, &WebPage::flush_callback, new std::weak_ptr<WebPage>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<WebPage>*>(data); });
}

gboolean WebPage::flush_callback(gpointer data)
{
    if (auto page = static_cast<std::weak_ptr<WebPage>*>(data)->lock())
        page->flush();
    return G_SOURCE_REMOVE;
}

// Arguments reach the page as numbers, strings and objects only (no arrays): a batch travels
// as an object keyed "0", "1", ..., whose integer keys keep their order.
void WebPage::flush()
{
    std::vector<std::unique_ptr<Batch>> batches;
    std::vector<std::pair<std::shared_ptr<ipc::Reply>, Json>> answers;
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the queues are read, so a message arriving after the lock is released
        // schedules a flush of its own.
        m_flush_priority.reset();
        if (m_detached)
            return;
        if (!m_events.empty()) {
            GVariantBuilder names, payloads;
            g_variant_builder_init(&names, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_init(&payloads, G_VARIANT_TYPE("a{sv}"));
            std::size_t index = 0;
            auto batch = std::make_unique<Batch>();
            for (auto& event : m_events) {
                // Names and payloads share their keys: event "0" in one object belongs to payload
                // "0" in the other, which is how the script pairs them.
                auto const key = std::to_string(index++);
                g_variant_builder_add(&names, "{sv}", key.c_str(), g_variant_new_string(event.name.c_str()));
                g_variant_builder_add(&payloads, "{sv}", key.c_str(), g_variant_new_string(event.payload.c_str()));
                if (event.taken)
                    batch->taken.push_back(std::move(event.taken));
            }
            m_events.clear();
            GVariantBuilder arguments;
            g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&arguments, "{sv}", "names", g_variant_builder_end(&names));
            g_variant_builder_add(&arguments, "{sv}", "payloads", g_variant_builder_end(&payloads));
            batch->page = weak_from_this();
            batch->generation = m_generation;
            batch->arguments = g_variant_builder_end(&arguments);
            batch->body = "return window.__VANTREL_IPC__ ? window.__VANTREL_IPC__.__event(names, payloads) : true;";
            batches.push_back(std::move(batch));
        }
        for (auto& [id, queue] : m_channels) {
            if (queue.pulled) {
                // Answered here rather than at once: what arrived within one main-loop turn
                // goes in one reply. Its bytes leave the backlog at once, so that the next
                // batch gathers while the page handles this one.
                if (queue.take && !queue.pending.empty()) {
                    auto batch = next_texts(queue);
                    queue.backlog -= batch.bytes;
                    if (queue.backlog < queue.ready_backlog)
                        for (auto& waiter : queue.waiters)
                            ready.push_back(std::move(waiter));
                    queue.waiters.clear();
                    Json texts = Json::array();
                    for (auto& text : batch.texts)
                        texts.push_back(std::move(text));
                    answers.push_back({ std::move(queue.take), Json { { "texts", std::move(texts) }, { "json", batch.is_json } } });
                }
                continue;
            }
            // What exceeds the limits stays in the queue, and its bytes stay in the backlog.
            while (!queue.pending.empty() && queue.in_flight < kChannelPushesInFlight && m_in_flight < kPagePushesInFlight) {
                auto texts = next_texts(queue);
                GVariantBuilder arguments;
                g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
                // The id goes as a double, the page's own number type, which is exact up to 2^53.
                g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
                // Sent as 1 or 0, since the script only tests whether it is true.
                g_variant_builder_add(&arguments, "{sv}", "json", g_variant_new_double(texts.is_json ? 1 : 0));
                char const* body = nullptr;
                if (texts.texts.size() == 1) {
                    // A lone message travels as a plain string argument, the cheapest form.
                    g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(texts.texts.front().c_str()));
                    body = "return window.__VANTREL_IPC__ ? window.__VANTREL_IPC__.__deliver(id, [text], json) : true;";
                } else {
                    GVariantBuilder keyed;
                    g_variant_builder_init(&keyed, G_VARIANT_TYPE("a{sv}"));
                    std::size_t index = 0;
                    for (auto const& text : texts.texts)
                        g_variant_builder_add(&keyed, "{sv}", std::to_string(index++).c_str(), g_variant_new_string(text.c_str()));
                    g_variant_builder_add(&arguments, "{sv}", "texts", g_variant_builder_end(&keyed));
                    body = "return window.__VANTREL_IPC__ ? window.__VANTREL_IPC__.__deliver(id, texts, json) : true;";
                }
                auto batch = std::make_unique<Batch>();
                batch->page = weak_from_this();
                batch->generation = m_generation;
                batch->channel = id;
                batch->bytes = texts.bytes;
                batch->arguments = g_variant_builder_end(&arguments);
                batch->body = body;
                ++queue.in_flight;
                ++m_in_flight;
                batches.push_back(std::move(batch));
            }
        }
    }
    // The lock is free from here on. The batches are already built, so a callback that sends more
    // adds to the next flush and not to these.
    for (auto& [reply, value] : answers)
        reply->resolve(std::move(value));
    for (auto& waiter : ready)
        waiter();
    for (auto& batch : batches)
        push(std::move(batch));
}

void WebPage::push(std::unique_ptr<Batch> batch)
{
    // Ownership passes through WebKit's callback data. The callback wraps it again first, so the
    // batch is freed even if the page is gone by then.
    Batch* raw = batch.release();
    webkit_web_view_call_async_javascript_function(m_view, raw->body, -1, raw->arguments, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Batch> batch(static_cast<Batch*>(data));
            GError* error = nullptr;
            auto value = GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
            // No value means that the evaluation failed, for example because the script threw or
            // the web process ended.
            bool const ran = static_cast<bool>(value);
            if (error)
                g_error_free(error);
            if (auto page = batch->page.lock())
                page->delivered(*batch, ran);
        },
        raw);
}

// Settles a finished evaluation. Only event batches care whether it ran: for a channel, a failed
// push frees its place just as a successful one does.
void WebPage::delivered(Batch& batch, bool ran)
{
    if (batch.channel == 0) {
        bool current = false;
        bool detached = false;
        {
            std::lock_guard lock(m_mutex);
            // Events evaluated for a document that has since been replaced are reported as not
            // taken, even if the script ran.
            current = batch.generation == m_generation;
            detached = m_detached;
        }
        if (!detached)
            for (auto& taken : batch.taken)
                taken(ran && current);
        return;
    }
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(m_mutex);
        if (batch.generation != m_generation)
            return;
        // Lowered before the channel is looked up, because a channel that turned to pulling can
        // have ended and been erased while this push was under way.
        --m_in_flight;
        auto it = m_channels.find(batch.channel);
        if (it == m_channels.end())
            return;
        auto& queue = it->second;
        --queue.in_flight;
        // Pushed bytes count until the page's handlers are done, unlike pulled ones, which leave
        // when the answer is built. From a backlog of 500 KiB, a finished push of 300 KiB leaves
        // 200 KiB.
        queue.backlog -= batch.bytes;
        // Swapped out under the lock and called after it, each waiter once.
        if (queue.backlog < queue.ready_backlog)
            ready.swap(queue.waiters);
        if (!queue.pending.empty())
            schedule_flush_locked(Urgency::Gather);
        else if (queue.in_flight == 0 && queue.waiters.empty())
            m_channels.erase(it);
    }
    for (auto& waiter : ready)
        waiter();
}

}
