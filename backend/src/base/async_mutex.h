#pragma once

// A mutex that a coroutine awaits instead of blocking its thread: tasks queue for it in turn.

#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <utility>

namespace vantrel {

class AsyncMutex {
public:
    // Held until it goes out of scope.
    class Guard {
    public:
        explicit Guard(AsyncMutex& mutex) : m_mutex(&mutex) { }
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) { }
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (m_mutex)
                m_mutex->unlock();
        }

    private:
        AsyncMutex* m_mutex;
    };

    AsyncMutex();

    asio::awaitable<Guard> lock();

private:
    void unlock();

    // One token in the channel means "held"; a second sender waits until it is taken out.
    asio::experimental::concurrent_channel<void(asio::error_code, bool)> m_held;
};

}
