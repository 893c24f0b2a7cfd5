#pragma once

// The one bridge from callbacks to coroutines: `resume_on_executor<Values...>(start)` suspends
// the awaiting task and calls `start(resume)` at once. Whoever holds `resume` (any thread, any
// time later) calls it exactly once with the answer; the task then continues on its own
// executor, never on the caller's thread. `start` may also take the task's cancellation slot
// as a second parameter.
//
// Coroutine rule of this code base: g++ 12 destroys a lambda, or any braced aggregate
// temporary, written inside a co_await expression twice. So a lambda or aggregate handed to
// an awaited call is first given a name, and bridges like this one are plain functions that
// return the awaitable rather than coroutines.

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace vantrel {

template<typename... Values, typename Start>
auto resume_on_executor(Start start)
{
    return asio::async_initiate<decltype(asio::use_awaitable), void(Values...)>(
        [start = std::move(start)](auto handler) mutable {
            // The answer may resume the task on another thread, which frees this initiation,
            // while `start` is still running here: it must own what it uses.
            auto begin = std::move(start);
            auto executor = asio::get_associated_executor(handler);
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            auto resume = [shared, executor](Values... values) {
                asio::post(executor, [shared, ... values = std::move(values)]() mutable { std::move(*shared)(std::move(values)...); });
            };
            if constexpr (std::is_invocable_v<decltype(begin)&, decltype(resume), decltype(slot)>)
                begin(std::move(resume), slot);
            else
                begin(std::move(resume));
        },
        asio::use_awaitable);
}

}
