#pragma once

// Dispatcher commands made from domain functions that take the command's state and, for
// `with_args`, the call's decoded `args` record, which is also the command's one declared
// parameter; `shape`, when given, turns the domain's answer into the reply. The bodies are free coroutines that take the function by value: a
// capturing lambda coroutine would outlive its captures.

#include "ipc/args.h"
#include "ipc/dispatcher.h"

#include <utility>

namespace vantrel::commands {

namespace detail {

// The domain's answer as it is, for domain functions that answer the reply themselves.
template<typename Reply>
Reply as_is(Reply reply)
{
    return reply;
}

template<auto shape, typename State, typename Reply, typename Args>
asio::awaitable<Result<Json>> run_with_args(asio::awaitable<Reply> (*body)(State&, Args), ipc::CommandCall call)
{
    auto args = call.args.get<Args>("args");
    co_return shape(co_await body(call.state<State>(), std::move(args)));
}

template<auto shape, typename State, typename Reply>
asio::awaitable<Result<Json>> run_with_state(asio::awaitable<Reply> (*body)(State&), ipc::CommandCall call)
{
    co_return shape(co_await body(call.state<State>()));
}

}

template<auto shape = nullptr, typename State, typename Reply, typename Args>
ipc::DeclaredAsync with_args(asio::awaitable<Reply> (*body)(State&, Args))
{
    constexpr auto reply = [] {
        if constexpr (shape == nullptr)
            return &detail::as_is<Reply>;
        else
            return shape;
    }();
    return { { ipc::param<Args>("args") }, [body](ipc::CommandCall call) { return detail::run_with_args<reply>(body, std::move(call)); } };
}

template<auto shape = nullptr, typename State, typename Reply>
ipc::DeclaredAsync with_state(asio::awaitable<Reply> (*body)(State&))
{
    constexpr auto reply = [] {
        if constexpr (shape == nullptr)
            return &detail::as_is<Reply>;
        else
            return shape;
    }();
    return { {}, [body](ipc::CommandCall call) { return detail::run_with_state<reply>(body, std::move(call)); } };
}

}
