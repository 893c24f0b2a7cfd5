#include "ipc/dispatcher.h"

#include "base/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <exception>
#include <variant>

namespace vantrel::ipc {

struct Dispatcher::Entry {
    std::variant<SyncCommand, AsyncCommand> body;
    Ordering ordering { Ordering::Concurrent };
};

struct Dispatcher::Strand {
    asio::strand<asio::thread_pool::executor_type> strand { asio::make_strand(runtime().get_executor()) };
};

Dispatcher::Dispatcher(StateRegistry& states)
    : m_states(states)
    , m_ordered(std::make_unique<Strand>())
{
}

Dispatcher::~Dispatcher() = default;

void Dispatcher::add_sync(std::string name, SyncCommand command)
{
    m_commands[std::move(name)] = std::make_unique<Entry>(Entry { std::move(command), Ordering::Concurrent });
}

void Dispatcher::add_async(std::string name, AsyncCommand command, Ordering ordering)
{
    m_commands[std::move(name)] = std::make_unique<Entry>(Entry { std::move(command), ordering });
}

namespace {

void send_outcome(Reply& reply, Result<Json> outcome)
{
    if (outcome.ok())
        reply.resolve(outcome.take());
    else
        reply.reject(outcome.error());
}

// Decoding failures reject the call; anything else escaping a command is a fault that must
// still answer the page rather than leave its promise hanging.
template<typename Body>
void run_guarded(Reply& reply, Body&& body)
{
    try {
        body();
    } catch (Args::ArgumentError const& error) {
        reply.reject(error.what());
    } catch (DecodeError const& error) {
        reply.reject(error.what());
    } catch (std::exception const& error) {
        reply.reject(std::string("internal error: ") + error.what());
    }
}

asio::awaitable<void> run_async(AsyncCommand const& command, Invocation invocation, StateRegistry& states)
{
    Reply& reply = *invocation.reply;
    std::exception_ptr failure;
    std::optional<Result<Json>> outcome;
    try {
        CommandCall call { Args(invocation.command, parse_payload(invocation.payload), invocation.page), states, invocation.page };
        outcome.emplace(co_await command(std::move(call)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run_guarded(reply, [&] { std::rethrow_exception(failure); });
        co_return;
    }
    send_outcome(reply, std::move(*outcome));
}

}

bool Dispatcher::dispatch(Invocation& invocation)
{
    auto it = m_commands.find(invocation.command);
    if (it == m_commands.end())
        return false;
    Entry const& entry = *it->second;
    if (auto const* sync = std::get_if<SyncCommand>(&entry.body)) {
        Reply& reply = *invocation.reply;
        run_guarded(reply, [&] {
            CommandCall call { Args(invocation.command, parse_payload(invocation.payload), invocation.page), m_states, invocation.page };
            send_outcome(reply, (*sync)(call));
        });
        return true;
    }
    auto const& command = std::get<AsyncCommand>(entry.body);
    auto task = run_async(command, std::move(invocation), m_states);
    if (entry.ordering == Ordering::InArrivalOrder)
        asio::co_spawn(m_ordered->strand, std::move(task), asio::detached);
    else
        asio::co_spawn(runtime(), std::move(task), asio::detached);
    return true;
}

void Dispatcher::handle(Invocation invocation)
{
    if (!dispatch(invocation))
        invocation.reply->reject("Command " + invocation.command + " not found");
}

}
