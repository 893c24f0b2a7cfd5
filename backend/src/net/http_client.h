#pragma once

// All HTTP transfers of the page, on one libcurl multi handle driven by its own thread. Every
// libcurl call for a transfer that is in the loop happens on that thread; other threads hand it
// work through a queue and wake it.

#include "net/transfer.h"

#include <asio/awaitable.hpp>
#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vantrel::net {

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(HttpClient const&) = delete;
    HttpClient& operator=(HttpClient const&) = delete;

    // Starts a transfer that was claimed for sending and waits for its response head.
    asio::awaitable<Result<ResponseHead>> send(std::shared_ptr<Transfer> transfer);
    // The next piece of the body, as soon as any bytes are there.
    asio::awaitable<Result<BodyChunk>> read(std::shared_ptr<Transfer> transfer);
    // Stops the transfer at once; its connection is closed and everything waiting fails.
    void cancel(std::shared_ptr<Transfer> transfer);

private:
    void post(std::function<void()> work);
    void run();
    void start(std::shared_ptr<Transfer> const& transfer);
    void resume(Transfer& transfer);
    void remove(Transfer& transfer);
    void collect_finished();

    // Set by the loop thread before the constructor returns.
    CURLM* m_multi { nullptr };
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_work;
    bool m_stopping { false };
    // Loop thread only: the transfers in the multi handle, kept alive while they are in it.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> m_active;
    std::thread m_thread;
};

}
