#pragma once

// The unbounded input queue of one remote shell: many senders (through the session entry),
// one consumer (the shell's input pump). Messages sent before the queue closed are still
// handed out, then the end.

#include "ssh/shell_msg.h"

#include <asio/awaitable.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vantrel::ssh {

class ShellQueue {
public:
    // Never waits; dropped once the queue is closed.
    void push(ShellMsg message);
    // No more messages are taken.
    void close();
    // The next message, or none once the queue is closed and empty. One caller at a time.
    asio::awaitable<std::optional<ShellMsg>> next();

private:
    std::mutex m_mutex;
    std::deque<ShellMsg> m_messages;
    std::function<void(std::optional<ShellMsg>)> m_waiter;
    bool m_closed { false };
};

// The entry's sender: dropping it closes the queue, which ends the shell.
class QueuedShellInput final : public ShellInput {
public:
    explicit QueuedShellInput(std::shared_ptr<ShellQueue> queue) : m_queue(std::move(queue)) { }
    ~QueuedShellInput() override { m_queue->close(); }
    void send(ShellMsg message) override { m_queue->push(std::move(message)); }

private:
    std::shared_ptr<ShellQueue> m_queue;
};

}
