#pragma once

// Blocking file work of transfers, run on the blocking pool. A task that ends abnormally
// gives "background task failed".

#include "app/result.h"
#include "app/runtime.h"
#include "sftp/run_on.h"

#include <asio/awaitable.hpp>

#include <functional>

namespace vantrel::sftp {

template<typename T>
asio::awaitable<Result<T>> on_blocking_pool(std::function<Result<T>()> work)
{
    try {
        co_return co_await run_on(blocking_pool().get_executor(),
            [](std::function<Result<T>()> work) -> asio::awaitable<Result<T>> { co_return work(); }(std::move(work)));
    } catch (...) {
        co_return fail("background task failed");
    }
}

}
