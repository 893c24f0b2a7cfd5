/*
 * Passes shell messages from any number of senders to one consumer. A message goes either into
 * m_messages or straight to a parked waiter, and a waiter is parked only while the deque is empty,
 * so direct handing keeps the order.
 */
#include "ssh/shell_queue.h"

#include "base/resume.h"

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
    // A moved-from std::function has an unspecified state, so it is cleared for the next
    // `!m_waiter` test.
    m_waiter = nullptr;
    // The resume function runs without the mutex, so it may reach this queue again.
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
    // A parked waiter means nothing was queued, so the end can be reported at once.
    waiter(std::nullopt);
}

asio::awaitable<std::optional<ShellMsg>> ShellQueue::next()
{
    return resume_on_executor<std::optional<ShellMsg>>([this](auto resume) {
        std::unique_lock lock(m_mutex);
        // After closing, queued messages still come out first; only an empty closed queue yields
        // none.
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
    });
}

}
