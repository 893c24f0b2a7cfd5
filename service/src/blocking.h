#pragma once

#include "awaitable.h"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>

namespace vantrel::service {

// Runs blocking work (database, password hashing) on a blocking pool and resumes the awaiting
// task on its own executor with the result; an exception travels along. A plain function, not a
// coroutine: g++ 12 destroys a lambda written inside a co_await expression twice, so callers
// name the work first and hand it over by value.
template<typename Work>
boost::asio::awaitable<std::invoke_result_t<Work&>> on_blocking_pool(boost::asio::thread_pool& pool, Work work)
{
    using Value = std::invoke_result_t<Work&>;
    auto task = [work = std::move(work)]() mutable -> boost::asio::awaitable<Value> { co_return work(); };
    return boost::asio::co_spawn(pool, std::move(task), boost::asio::use_awaitable);
}

}
