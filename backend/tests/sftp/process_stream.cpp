/*
 * Runs a child program and exchanges bytes with it from coroutines, over one pipe into its
 * standard input and one from its standard output. Starting it forks, gives the child its ends and
 * keeps the other two in a pair of descriptors that share a strand. Writing, reading and closing
 * all run on that strand, so callers on different threads do not touch a descriptor at the same
 * time. The destructor closes the descriptors directly, so it must come after the last operation
 * has ended.
 */
#include "process_stream.h"

#include "base/runtime.h"
#include "base/run_on.h"

#include <asio/co_spawn.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <asio/experimental/as_tuple.hpp>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace vantrel::testing {

struct ProcessStream::Pipes {
    Pipes(int to_child, int from_child)
        : strand(asio::make_strand(runtime().get_executor()))
        , input(strand, to_child)
        , output(strand, from_child)
    {
    }

    // Stays the first member: members are built in this order, and both descriptors are made from
    // the strand.
    asio::strand<asio::thread_pool::executor_type> strand;
    asio::posix::stream_descriptor input;
    asio::posix::stream_descriptor output;
};

std::unique_ptr<ProcessStream> ProcessStream::spawn(std::vector<std::string> const& argv, std::optional<uid_t> user)
{
    // A child that died must show as a failed write, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    int to_child[2];
    int from_child[2];
    // Close-on-exec keeps the parent's ends out of the new program. A child that held the write
    // end of its own input would never see end of file.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    // Built before the fork, because allocating memory is not allowed in the child.
    std::vector<char*> arguments;
    for (auto const& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        if (user) {
            gid_t const group = *user;
            // The groups go first: after `setuid` the process no longer has the right to change
            // them. The user's number serves as the group number too.
            if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(*user) != 0)
                _exit(126);
        }
        execv(arguments[0], arguments.data());
        // `_exit` skips the exit handlers and buffered output that the child copied from the
        // parent.
        _exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    return std::unique_ptr<ProcessStream>(new ProcessStream(pid, std::make_unique<Pipes>(to_child[1], from_child[0])));
}

ProcessStream::ProcessStream(pid_t pid, std::unique_ptr<Pipes> pipes)
    : m_pid(pid)
    , m_pipes(std::move(pipes))
{
}

ProcessStream::~ProcessStream()
{
    asio::error_code ignored;
    m_pipes->input.close(ignored);
    m_pipes->output.close(ignored);
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

asio::awaitable<Result<Unit>> ProcessStream::write(std::string bytes)
{
    auto& pipes = *m_pipes;
    // The lambda captures nothing: parameters are kept in the coroutine's own frame, while
    // captures would live in the temporary lambda object.
    co_return co_await run_on(
        pipes.strand,
        [](Pipes& pipes, std::string bytes) -> asio::awaitable<Result<Unit>> {
            auto [error, written] = co_await asio::async_write(pipes.input, asio::buffer(bytes),
                asio::experimental::as_tuple(asio::use_awaitable));
            if (error)
                co_return fail(error.message());
            co_return Unit {};
        }(pipes, std::move(bytes)));
}

asio::awaitable<Result<std::string>> ProcessStream::read()
{
    auto& pipes = *m_pipes;
    co_return co_await run_on(
        pipes.strand,
        [](Pipes& pipes) -> asio::awaitable<Result<std::string>> {
            std::string bytes(65536, '\0');
            auto [error, count] = co_await pipes.output.async_read_some(asio::buffer(bytes),
                asio::experimental::as_tuple(asio::use_awaitable));
            // End of file is answered as an empty string, so a reader must take an empty result as
            // the end.
            if (error == asio::error::eof)
                co_return std::string();
            if (error)
                co_return fail(error.message());
            bytes.resize(count);
            co_return bytes;
        }(pipes));
}

asio::awaitable<void> ProcessStream::close()
{
    auto& pipes = *m_pipes;
    co_await asio::co_spawn(
        pipes.strand,
        [](Pipes& pipes) -> asio::awaitable<void> {
            asio::error_code ignored;
            pipes.input.close(ignored);
            pipes.output.close(ignored);
            co_return;
        }(pipes),
        asio::use_awaitable);
}

}
