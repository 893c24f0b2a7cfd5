/*
 * Looks a command up by its exact name, decodes the call's payload into arguments and runs the
 * body so that its outcome reaches the page's reply. A synchronous body runs inside `dispatch` on
 * the caller's thread; an asynchronous one becomes a coroutine spawned on the runtime, or on one
 * shared strand when its order matters. Decoding errors and failures from either kind pass through
 * the same guard, which turns them into rejections. Each asynchronous task carries a ticket of a
 * shared count, and `wait_until_idle` watches that count.
 */
#include "ipc/dispatcher.h"

#include "base/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <exception>
#include <variant>

namespace vantrel::ipc {

struct Dispatcher::Entry {
    std::variant<SyncCommand, AsyncCommand> body;
    Ordering ordering { Ordering::Concurrent };
    // Shared with the calls under way: a command registered again must not free them.
    std::shared_ptr<Params const> params;
};

// The command tasks that have not ended yet. A task holds a ticket in its coroutine frame, so
// the count drops whether the task returns, throws or is destroyed unrun.
class Dispatcher::TaskCount : public std::enable_shared_from_this<TaskCount> {
public:
    // Counts up when made and down when destroyed. Moving leaves the source with a null pointer,
    // which its destructor skips, so one ticket counts down once however often it is moved on its
    // way into the coroutine frame.
    class Ticket {
    public:
        explicit Ticket(std::shared_ptr<TaskCount> count)
            : m_count(std::move(count))
        {
            std::lock_guard lock(m_count->m_mutex);
            ++m_count->m_running;
        }
        Ticket(Ticket&& other) noexcept = default;
        Ticket(Ticket const&) = delete;
        ~Ticket()
        {
            if (!m_count)
                return;
            std::lock_guard lock(m_count->m_mutex);
            if (--m_count->m_running == 0)
                m_count->m_idle.notify_all();
        }

    private:
        std::shared_ptr<TaskCount> m_count;
    };

    // Needs the count to be owned by a shared_ptr, as the constructor sets it up. The ticket
    // shares that ownership, so a task that outlives the dispatcher can still count down.
    Ticket ticket() { return Ticket(shared_from_this()); }

    bool wait_until_idle(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before waiting, so an idle dispatcher answers at once; after the
        // time limit the result is whatever the predicate says then.
        return m_idle.wait_for(lock, limit, [this] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_running { 0 };
};

// Handlers on the strand never run at the same time, though they may run on different pool
// threads. A suspended coroutine gives the strand up, so a slow ordered command does not hold back
// the next one.
struct Dispatcher::Strand {
    asio::strand<asio::thread_pool::executor_type> strand { asio::make_strand(runtime().get_executor()) };
};

Dispatcher::Dispatcher(StateRegistry& states)
    : m_states(states)
    , m_ordered(std::make_unique<Strand>())
    , m_tasks(std::make_shared<TaskCount>())
{
}

// Defined here because the unique_ptr members need the complete nested types to destroy them.
Dispatcher::~Dispatcher() = default;

void Dispatcher::add_sync(std::string name, Params params, SyncCommand command)
{
    // Assigning through the index replaces an earlier entry of the same name, so the last
    // registration wins.
    m_commands[std::move(name)] = std::make_unique<Entry>(Entry { std::move(command), Ordering::Concurrent, std::make_shared<Params const>(std::move(params)) });
}

void Dispatcher::add_async(std::string name, Params params, AsyncCommand command, Ordering ordering)
{
    m_commands[std::move(name)] = std::make_unique<Entry>(Entry { std::move(command), ordering, std::make_shared<Params const>(std::move(params)) });
}

void Dispatcher::add_async(std::string name, DeclaredAsync command, Ordering ordering)
{
    add_async(std::move(name), std::move(command.params), std::move(command.body), ordering);
}

void Dispatcher::add_sync(std::string name, SyncCommand command)
{
    // Null parameters mean "not declared", which differs from an empty list: the command table
    // shows null for the first and [] for the second.
    m_commands[std::move(name)] = std::make_unique<Entry>(Entry { std::move(command), Ordering::Concurrent, nullptr });
}

void Dispatcher::add_async(std::string name, AsyncCommand command, Ordering ordering)
{
    m_commands[std::move(name)] = std::make_unique<Entry>(Entry { std::move(command), ordering, nullptr });
}

Json Dispatcher::command_table() const
{
    std::vector<std::string> names;
    for (auto const& [name, entry] : m_commands)
        names.push_back(name);
    // The map iterates in no fixed order; sorting keeps the table the same from run to run.
    std::sort(names.begin(), names.end());
    Json table = Json::array();
    for (auto const& name : names) {
        auto const& params = m_commands.at(name)->params;
        table.push_back(Json { { "name", name }, { "params", params ? params_to_json(*params) : Json(nullptr) } });
    }
    return table;
}

namespace {

// Moves the long texts out of the invocation, so it can serve a call only once. It throws when the
// payload cannot be decoded, and so both callers run it where exceptions are caught.
Args call_args(Invocation& invocation, std::shared_ptr<Params const> params)
{
    auto payload = parse_call_payload(invocation.payload, std::move(invocation.texts));
    return Args(invocation.command, std::move(payload.value), invocation.page, std::move(params), std::move(payload.duplicates));
}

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
    // The specific handlers must come before the general one: DecodeError is itself a
    // std::exception, and would otherwise reach the page with "internal error: " in front of its
    // reason.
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

// Everything the call owns is passed by value into the coroutine frame, because `dispatch` returns
// before the body ends. The unnamed last parameter is the ticket, kept only for its lifetime.
template<typename Ticket>
asio::awaitable<void> run_async(AsyncCommand const& command, std::shared_ptr<Params const> params, Invocation invocation, StateRegistry& states, Ticket)
{
    Reply& reply = *invocation.reply;
    std::exception_ptr failure;
    std::optional<Result<Json>> outcome;
    try {
        CommandCall call { call_args(invocation, std::move(params)), states, invocation.page, invocation.views };
        outcome.emplace(co_await command(std::move(call)));
    } catch (...) {
        // The guard takes a plain callable, which cannot contain the co_await, so the exception is
        // stored here and thrown again inside the guard to get the same wording as a synchronous
        // failure.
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
            CommandCall call { call_args(invocation, entry.params), m_states, invocation.page, invocation.views };
            send_outcome(reply, (*sync)(call));
        });
        return true;
    }
    auto const& command = std::get<AsyncCommand>(entry.body);
    // The ticket is taken before the task is spawned, so a wait that begins right after this call
    // already counts a task no thread has picked up. Nothing in the coroutine, decoding included,
    // runs until it is spawned.
    auto task = run_async(command, entry.params, std::move(invocation), m_states, m_tasks->ticket());
    if (entry.ordering == Ordering::InArrivalOrder)
        asio::co_spawn(m_ordered->strand, std::move(task), asio::detached);
    else
        asio::co_spawn(runtime(), std::move(task), asio::detached);
    return true;
}

bool Dispatcher::wait_until_idle(std::chrono::milliseconds limit)
{
    return m_tasks->wait_until_idle(limit);
}

void Dispatcher::handle(Invocation invocation)
{
    if (!dispatch(invocation))
        invocation.reply->reject("Command " + invocation.command + " not found");
}

}
