#pragma once

// Awaits an answer that another thread hands to a callback. The task resumes on its own
// executor, whichever thread answers; the callback must be called exactly once.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <utility>

namespace vantrel {

template<typename T>
asio::awaitable<T> await_callback(std::function<void(std::function<void(T)>)> start)
{
    return asio::async_initiate<decltype(asio::use_awaitable), void(T)>(
        [start = std::move(start)](auto handler) mutable {
            // The answer may resume the task on another thread, which frees this initiation,
            // while `begin` is still running here: it must own what it uses.
            auto begin = std::move(start);
            auto executor = asio::get_associated_executor(handler);
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            begin([shared, executor](T answer) {
                asio::post(executor, [shared, answer = std::move(answer)]() mutable { std::move(*shared)(std::move(answer)); });
            });
        },
        asio::use_awaitable);
}

}
