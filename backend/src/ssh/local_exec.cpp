/*
 * Runs one shell command as a child process, with its output on pipes, and gathers the result
 * within a deadline. The pipes are made first, then the child is started, and four coroutines run
 * side by side on the caller's executor: one feeds the input, two collect the output streams and
 * one waits for the exit. The timer races against the four together. Ending and reaping the child
 * is left to the destructor of the object that holds its process number, so it happens on each way
 * out once the child has started.
 */
#include "ssh/local_exec.h"

#include "base/utf8.h"
#include "ssh/child_spawn.h"
#include "base/unique_fd.h"
#include "store/data_dir.h"

#include <asio/buffer.hpp>
#include <asio/write.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace vantrel::ssh {

namespace {

using asio::posix::stream_descriptor;
using namespace asio::experimental::awaitable_operators;

std::string errno_text(int error)
{
    return std::generic_category().message(error);
}

// The child and its process group: when the command did not finish by itself the whole
// group is killed, and the child is always reaped. Until then an exited child stays a
// zombie, so its number cannot pass to another process before the group is signalled.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : m_pid(pid) { }
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;
    ~ChildProcess()
    {
        // The child was started in a process group of its own, so its number also names the group.
        // A command that finished is not signalled, and background jobs that no longer hold its
        // pipes carry on.
        if (!m_finished)
            killpg(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
    }

    pid_t pid() const { return m_pid; }
    void mark_finished() { m_finished = true; }

private:
    pid_t const m_pid;
    bool m_finished { false };
};

// Reads a stream to its end, keeping the first exec_output_cap bytes.
asio::awaitable<std::string> collect(stream_descriptor& stream)
{
    std::string kept;
    std::array<char, 65536> buffer;
    for (;;) {
        asio::error_code error;
        std::size_t count = co_await stream.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
        if (error == asio::error::eof)
            break;
        if (error)
            throw std::system_error(error);
        // With 5,242,000 bytes held, a read of 65,536 adds only 880. After that nothing is added,
        // but reading continues so that the command does not block on a full pipe.
        kept.append(buffer.data(), std::min(count, exec_output_cap - kept.size()));
    }
    co_return kept;
}

// Waits for the child's exit without reaping it; gives its exit code, 128 + the signal
// number when a signal ended it.
asio::awaitable<std::int32_t> exit_code(stream_descriptor& process, pid_t pid)
{
    // A process descriptor becomes readable when its process ends, so no thread has to block in a
    // wait call.
    co_await process.async_wait(stream_descriptor::wait_read, asio::use_awaitable);
    siginfo_t info {};
    // WNOWAIT leaves the zombie in place for the destructor of ChildProcess to reap.
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category());
    }
    // si_status holds the exit status or the signal number, depending on si_code: "exit 3" gives
    // 3, and SIGKILL (9) gives 137.
    co_return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Writes the input and closes the pipe; a child that exits without reading it all is no error.
asio::awaitable<void> feed(stream_descriptor* input, ExecInput source)
{
    if (!input)
        co_return;
    auto bytes = co_await source.take();
    asio::error_code ignored;
    co_await asio::async_write(*input, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ignored));
    // The child sees the end of its input only once this end is closed; a command such as "cat"
    // would otherwise wait until the deadline.
    input->close(ignored);
}

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

Result<Pipe> make_pipe()
{
    std::array<int, 2> ends {};
    // Close-on-exec keeps these ends out of other programs the application starts. A stray copy of
    // a write end would hold back the end of the stream.
    if (pipe2(ends.data(), O_CLOEXEC) != 0)
        return fail(errno_text(errno));
    return Pipe { UniqueFd(ends[0]), UniqueFd(ends[1]) };
}

}

asio::awaitable<ExecResult> exec_local(std::string command, std::chrono::milliseconds timeout, ExecInput standard_input)
{
    CO_TRY(Pipe output, make_pipe());
    CO_TRY(Pipe errors, make_pipe());
    std::optional<Pipe> input;
    if (standard_input.present()) {
        CO_TRY(Pipe made, make_pipe());
        input = std::move(made);
    }

    ChildSpawn plan(ChildGroup::NewProcessGroup);
    if (input)
        plan.duplicate(input->read_end.get(), 0);
    else
        plan.open(0, "/dev/null", O_RDONLY);
    plan.duplicate(output.write_end.get(), 1);
    plan.duplicate(errors.write_end.get(), 2);
    if (std::optional<std::filesystem::path> home = store::home_dir())
        plan.change_directory(*home);
    Result<pid_t> started = plan.start("/bin/sh", { "/bin/sh", "-c", command }, application_environment());
    // The parent must drop its copies of the child's ends. While it held a write end, collect
    // would never see the end of the stream, even after the command had exited.
    output.write_end.reset();
    errors.write_end.reset();
    if (input)
        input->read_end.reset();
    if (!started)
        co_return fail(started.error());
    ChildProcess child(started.value());

    // The child is not reaped before its ChildProcess is destroyed, so the number still refers to
    // it even if it has already exited.
    UniqueFd exit_event(int(syscall(SYS_pidfd_open, child.pid(), 0)));
    if (!exit_event.valid())
        co_return fail(errno_text(errno));

    auto executor = co_await asio::this_coro::executor;
    stream_descriptor standard_output(executor, output.read_end.release());
    stream_descriptor standard_error(executor, errors.read_end.release());
    stream_descriptor process(executor, exit_event.release());
    std::optional<stream_descriptor> input_stream;
    if (input)
        input_stream.emplace(executor, input->write_end.release());
    asio::steady_timer deadline(executor, timeout);

    try {
        // The && side needs its four parts to succeed, and the || cancels whichever side is still
        // running once the other succeeds. Both outputs are read at once because a command stuck
        // on a full error pipe would never end its standard output. feed returns nothing and adds
        // no element, which leaves three values to unpack.
        auto outcome = co_await (
            (feed(input_stream ? &*input_stream : nullptr, std::move(standard_input)) && collect(standard_output) && collect(standard_error)
                && exit_code(process, child.pid()))
            || deadline.async_wait(asio::use_awaitable));
        if (outcome.index() == 1)
            co_return fail(exec_timeout_message(timeout));
        auto& [stdout_bytes, stderr_bytes, code] = std::get<0>(outcome);
        // Set only after the exit has been seen; on the other ways out the flag stays false and
        // the group is killed.
        child.mark_finished();
        co_return ExecOutput { to_utf8_lossy(stdout_bytes), to_utf8_lossy(stderr_bytes), code };
    } catch (std::system_error const& error) {
        co_return fail(error.code().message());
    }
}

}
