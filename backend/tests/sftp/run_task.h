#pragma once

// Runs coroutines on the runtime and waits for their results, so that a test body reads top
// to bottom.

#include "base/runtime.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <future>
#include <optional>

namespace vantrel::testing {

// A task under way; `get` waits for its result.
template<typename T>
class RunningTask {
public:
    explicit RunningTask(std::future<std::optional<T>> future) : m_future(std::move(future)) { }
    T get() { return std::move(*m_future.get()); }

private:
    std::future<std::optional<T>> m_future;
};

template<typename T>
RunningTask<T> start_task(asio::awaitable<T> task)
{
    // Through optional: asio wants a default value, which `Result` does not have.
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(inner); };
    return RunningTask<T>(asio::co_spawn(runtime(), wrapped(std::move(task)), asio::use_future));
}

template<typename T>
T run_task(asio::awaitable<T> task)
{
    return start_task(std::move(task)).get();
}

inline void run_task(asio::awaitable<void> task)
{
    asio::co_spawn(runtime(), std::move(task), asio::use_future).get();
}

}
