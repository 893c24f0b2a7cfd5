#include "ssh/shell_queue.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace vantrel::ssh {

void ShellQueue::push(ShellMsg message)
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    if (!m_waiter) {
        m_messages.push_back(std::move(message));
        return;
    }
    auto waiter = std::move(m_waiter);
    m_waiter = nullptr;
    lock.unlock();
    waiter(std::move(message));
}

void ShellQueue::close()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    if (!m_waiter)
        return;
    auto waiter = std::move(m_waiter);
    m_waiter = nullptr;
    lock.unlock();
    waiter(std::nullopt);
}

asio::awaitable<std::optional<ShellMsg>> ShellQueue::next()
{
    auto initiate = [this](auto handler) {
        auto executor = asio::get_associated_executor(handler);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        auto resume = [shared, executor](std::optional<ShellMsg> message) {
            asio::post(executor, [shared, message = std::move(message)]() mutable { std::move(*shared)(std::move(message)); });
        };
        std::unique_lock lock(m_mutex);
        if (m_messages.empty() && !m_closed) {
            m_waiter = std::move(resume);
            return;
        }
        std::optional<ShellMsg> message;
        if (!m_messages.empty()) {
            message = std::move(m_messages.front());
            m_messages.pop_front();
        }
        lock.unlock();
        resume(std::move(message));
    };
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<ShellMsg>)>(std::move(initiate), asio::use_awaitable);
}

}
