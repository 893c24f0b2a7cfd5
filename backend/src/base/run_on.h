#pragma once

// Runs a coroutine on another executor (a strand, the blocking pool) and resumes the caller on
// its own. Results need no default value: `Result` has none. An exception of the task reaches
// the caller.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <utility>

namespace vantrel {

template<typename T, typename Executor>
asio::awaitable<T> run_on(Executor executor, asio::awaitable<T> task)
{
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(inner); };
    auto result = co_await asio::co_spawn(executor, wrapped(std::move(task)), asio::use_awaitable);
    co_return std::move(*result);
}

}
