#pragma once

// Dispatcher commands made from domain functions that take the command's state and, for
// `with_args`, the call's decoded `args` record. The bodies are free coroutines that take the
// function by value: a capturing lambda coroutine would outlive its captures.

#include "ipc/args.h"
#include "ipc/dispatcher.h"

#include <utility>

namespace vantrel::commands {

namespace detail {

template<typename State, typename Reply, typename Args>
asio::awaitable<Result<Json>> run_with_args(asio::awaitable<Reply> (*body)(State&, Args), ipc::CommandCall call)
{
    auto args = call.args.get<Args>("args");
    co_return co_await body(call.state<State>(), std::move(args));
}

template<typename State, typename Reply>
asio::awaitable<Result<Json>> run_with_state(asio::awaitable<Reply> (*body)(State&), ipc::CommandCall call)
{
    co_return co_await body(call.state<State>());
}

}

template<typename State, typename Reply, typename Args>
ipc::AsyncCommand with_args(asio::awaitable<Reply> (*body)(State&, Args))
{
    return [body](ipc::CommandCall call) { return detail::run_with_args(body, std::move(call)); };
}

template<typename State, typename Reply>
ipc::AsyncCommand with_state(asio::awaitable<Reply> (*body)(State&))
{
    return [body](ipc::CommandCall call) { return detail::run_with_state(body, std::move(call)); };
}

}
