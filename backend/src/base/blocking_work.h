#pragma once

// Blocking file work of transfers, run on the blocking pool. A task that ends abnormally
// gives "background task failed".
//
// The work is a function and its arguments rather than a lambda: GCC 12 destroys a closure
// (or any aggregate) temporary twice when it is part of a co_await expression.

#include "base/result.h"
#include "base/runtime.h"
#include "base/run_on.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <type_traits>

namespace vantrel {

template<typename Outcome, typename Work, typename... Args>
asio::awaitable<Outcome> call_in_task(Work work, Args... args)
{
    co_return std::invoke(work, args...);
}

// `work(args...)` gives a `Result`.
template<typename Work, typename... Args>
asio::awaitable<std::invoke_result_t<Work, Args...>> on_blocking_pool(Work work, Args... args)
{
    using Outcome = std::invoke_result_t<Work, Args...>;
    try {
        co_return co_await run_on(blocking_pool().get_executor(), call_in_task<Outcome>(work, args...));
    } catch (...) {
        co_return fail("background task failed");
    }
}

}
