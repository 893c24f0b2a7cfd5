#pragma once

// Calls a command through a real dispatcher and waits for its reply, as the page would.

#include "ipc/dispatcher.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::testing {

struct Outcome {
    bool resolved { false };
    Json value;          // when resolved
    std::string error;   // when rejected
};

class PromiseReply final : public ipc::Reply {
public:
    explicit PromiseReply(std::promise<Outcome> promise) : m_promise(std::move(promise)) { }
    void resolve(Json value) override { m_promise.set_value(Outcome { true, std::move(value), {} }); }
    void reject(std::string message) override { m_promise.set_value(Outcome { false, {}, std::move(message) }); }

private:
    std::promise<Outcome> m_promise;
};

// The payload as the page's message text, so that malformed or duplicate-key payloads can be sent.
inline Outcome call_command_text(ipc::Dispatcher& dispatcher, std::string command, std::string payload,
    std::shared_ptr<ipc::PageLink> page = nullptr, std::chrono::seconds limit = std::chrono::seconds(60))
{
    std::promise<Outcome> promise;
    auto future = promise.get_future();
    ipc::Invocation invocation { std::move(command), std::move(payload), std::move(page), std::make_unique<PromiseReply>(std::move(promise)) };
    dispatcher.handle(std::move(invocation));
    if (future.wait_for(limit) != std::future_status::ready)
        return Outcome { false, {}, "test: no reply within the limit" };
    return future.get();
}

inline Outcome call_command(ipc::Dispatcher& dispatcher, std::string command, Json const& payload,
    std::shared_ptr<ipc::PageLink> page = nullptr, std::chrono::seconds limit = std::chrono::seconds(60))
{
    return call_command_text(dispatcher, std::move(command), payload.dump(), std::move(page), limit);
}

}
