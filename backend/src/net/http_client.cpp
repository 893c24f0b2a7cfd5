#include "net/http_client.h"

#include "base/await_callback.h"

#include <future>
#include <stdexcept>

namespace vantrel::net {

namespace {

// How long the loop sleeps when libcurl has no earlier deadline and nothing wakes it.
constexpr int idle_poll_ms = 1000;

}

HttpClient::HttpClient()
{
    // TLS keeps per-thread state from the thread that initialises it; on the loop thread it is
    // freed when the loop ends, before the TLS library's own clean-up at exit.
    std::promise<bool> initialised;
    m_thread = std::thread([this, &initialised] {
        bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (ready) {
            m_multi = curl_multi_init();
            ready = m_multi != nullptr;
        }
        initialised.set_value(ready);
        if (ready)
            run();
    });
    if (!initialised.get_future().get()) {
        m_thread.join();
        throw std::runtime_error("libcurl could not be initialised");
    }
}

HttpClient::~HttpClient()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    curl_multi_wakeup(m_multi);
    m_thread.join();
    for (auto& [easy, transfer] : m_active)
        curl_multi_remove_handle(m_multi, easy);
    m_active.clear();
    curl_multi_cleanup(m_multi);
    curl_global_cleanup();
}

asio::awaitable<Result<ResponseHead>> HttpClient::send(std::shared_ptr<Transfer> transfer)
{
    return await_callback<Result<ResponseHead>>([this, transfer](Transfer::HeadCallback done) {
        transfer->expect_head(std::move(done));
        post([this, transfer] { start(transfer); });
    });
}

asio::awaitable<Result<BodyChunk>> HttpClient::read(std::shared_ptr<Transfer> transfer)
{
    return await_callback<Result<BodyChunk>>([this, transfer](Transfer::ChunkCallback done) {
        if (transfer->read(std::move(done)) == Transfer::Resume::Needed)
            post([this, transfer] { resume(*transfer); });
    });
}

void HttpClient::cancel(std::shared_ptr<Transfer> transfer)
{
    transfer->cancel();
    post([this, transfer] { remove(*transfer); });
}

void HttpClient::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    curl_multi_wakeup(m_multi);
}

void HttpClient::run()
{
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            work.swap(m_work);
        }
        for (auto& item : work)
            item();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        collect_finished();
        curl_multi_poll(m_multi, nullptr, 0, idle_poll_ms, nullptr);
    }
}

void HttpClient::start(std::shared_ptr<Transfer> const& transfer)
{
    // A cancel that came first leaves nothing to start.
    if (transfer->is_cancelled())
        return;
    if (auto code = curl_multi_add_handle(m_multi, transfer->easy()); code != CURLM_OK) {
        transfer->finish(CURLE_FAILED_INIT);
        return;
    }
    m_active.emplace(transfer->easy(), transfer);
}

void HttpClient::resume(Transfer& transfer)
{
    if (!m_active.contains(transfer.easy()))
        return;
    // libcurl may hand over the data it kept within this call, and pause again.
    transfer.mark_resumed();
    curl_easy_pause(transfer.easy(), CURLPAUSE_CONT);
}

void HttpClient::remove(Transfer& transfer)
{
    auto it = m_active.find(transfer.easy());
    if (it == m_active.end())
        return;
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(m_multi, transfer.easy());
    m_active.erase(it);
}

void HttpClient::collect_finished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto it = m_active.find(message->easy_handle);
        if (it == m_active.end())
            continue;
        auto transfer = std::move(it->second);
        m_active.erase(it);
        auto const code = message->data.result;
        curl_multi_remove_handle(m_multi, transfer->easy());
        transfer->finish(code);
    }
}

}
