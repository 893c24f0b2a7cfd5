#pragma once

// Every backend command by its exact name: decoding, the thread it runs on, and its reply.

#include "base/result.h"
#include "base/state_registry.h"
#include "ipc/args.h"
#include "ipc/channel.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vantrel::ipc {

class ChildViews;

// The page's promise for one call; used exactly once.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void resolve(Json value) = 0;
    virtual void reject(std::string message) = 0;
};

// One message of the page: a command name and its argument object as JSON text.
struct Invocation {
    std::string command;
    std::string payload;
    std::shared_ptr<PageLink> page;
    std::unique_ptr<Reply> reply;
    // The child web views of the page's window; null where there is no window.
    std::shared_ptr<ChildViews> views {};
    // The payload's long texts, which it names by position.
    LongTexts texts {};
};

// What a command's body receives.
struct CommandCall {
    Args args;
    StateRegistry& states;
    std::shared_ptr<PageLink> page;
    std::shared_ptr<ChildViews> views {};

    template<typename T>
    T& state() const { return states.get<T>(); }
};

// A value resolves the call; a failure rejects it with its text.
using SyncCommand = std::function<Result<Json>(CommandCall&)>;
using AsyncCommand = std::function<asio::awaitable<Result<Json>>(CommandCall)>;

enum class Ordering {
    Concurrent,
    // Tasks start one after another in arrival order, and each runs up to its first
    // suspension before the next starts: keystrokes and resizes reach their session's input
    // queue in the order the page sent them.
    InArrivalOrder,
};

// A body together with the parameters it reads, as the shared adapters of commands/ make them.
struct DeclaredAsync {
    Params params;
    AsyncCommand body;
};

class Dispatcher {
public:
    explicit Dispatcher(StateRegistry& states);
    ~Dispatcher();

    // `params` are the keys the page may send and the only ones the body may read.
    void add_sync(std::string name, Params params, SyncCommand command);
    void add_async(std::string name, Params params, AsyncCommand command, Ordering ordering = Ordering::Concurrent);
    void add_async(std::string name, DeclaredAsync command, Ordering ordering = Ordering::Concurrent);

    // A command registered without its parameters still builds and runs, so that a branch
    // written before declarations merges; every key it reads is refused, and the command
    // table marks it, until its parameters are declared.
    void add_sync(std::string name, SyncCommand command);
    void add_async(std::string name, AsyncCommand command, Ordering ordering = Ordering::Concurrent);

    // Every command by name, in name order: [{name, params}], `params` null where the
    // registration declared none.
    Json command_table() const;

    // False when no command has exactly this name; the invocation is then left untouched so
    // the caller can reject it as not found. Otherwise the reply is taken care of.
    bool dispatch(Invocation& invocation);

    // The full handling of one message, including "Command {} not found".
    void handle(Invocation invocation);

    bool has(std::string const& name) const { return m_commands.contains(name); }

    // Waits until every asynchronous command task has ended, for at most `limit`; answers
    // whether they all did. A task that never ran counts as ended once it is destroyed.
    bool wait_until_idle(std::chrono::milliseconds limit);

private:
    class TaskCount;
    struct Entry;
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_commands;
    StateRegistry& m_states;
    struct Strand;
    std::unique_ptr<Strand> m_ordered;
    std::shared_ptr<TaskCount> m_tasks;
};

}
