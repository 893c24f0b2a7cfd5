/*
 * Builds the lock from a channel with room for one token: sending acquires it, and receiving
 * releases it for the next waiting sender.
 */
#include "base/async_mutex.h"

#include "base/runtime.h"

#include <asio/use_awaitable.hpp>

namespace vantrel {

AsyncMutex::AsyncMutex()
    : m_held(runtime().get_executor(), 1)
{
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock()
{
    co_await m_held.async_send(asio::error_code(), true, asio::use_awaitable);
    co_return Guard(*this);
}

void AsyncMutex::unlock()
{
    m_held.try_receive([](asio::error_code, bool) { });
}

}
