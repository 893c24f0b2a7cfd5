/*
 * Runs an interactive shell on a pseudo-terminal and carries bytes both ways between it and its
 * user. Spawning opens the terminal, starts the shell and hands both to a shared core with two
 * threads. The writer drains a queue of input into the terminal; the reader waits until the output
 * has room, reads, follows the working directory, decodes and sends. Closing, destroying the
 * handle or the end of the terminal all lead to the reader's last step, which stops the writer,
 * ends the child and reports the end. A stop sets a flag and signals an event descriptor, since a
 * thread may be waiting on either the condition variable or poll.
 */
#include "ssh/local_shell.h"

#include "ssh/child_spawn.h"
#include "ssh/cwd_tracker.h"
#include "base/unique_fd.h"
#include "ssh/utf8_text.h"
#include "store/data_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantrel::ssh {

namespace {

constexpr std::size_t read_size = 8192;
// The first check comes without a pause, so five checks 50 ms apart give the shell about 200 ms to
// leave.
constexpr int exit_checks = 5;
constexpr auto exit_check_interval = std::chrono::milliseconds(50);

std::string system_text(int error)
{
    return std::generic_category().message(error);
}

// The shell chosen in the page when it names one, else the user's SHELL, else bash. An
// empty SHELL is kept: it fails to start rather than silently becoming another shell.
std::string choose_program(std::optional<std::string> const& shell_path)
{
    // A name made only of whitespace counts as no choice; another one is returned untrimmed.
    if (shell_path && shell_path->find_first_not_of(" \t\n\v\f\r") != std::string::npos)
        return *shell_path;
    char const* shell = std::getenv("SHELL");
    if (shell && is_valid_utf8(shell))
        return shell;
    return "/bin/bash";
}

void set_variable(std::vector<std::string>& environment, std::string const& name, std::string const& value)
{
    std::string entry = name + "=" + value;
    for (std::string& existing : environment) {
        // The "=" must follow the name directly, so setting TERM does not overwrite an entry such
        // as "TERMINFO=...". Replacing in place avoids a second entry for the same name.
        if (existing.starts_with(name) && existing.size() > name.size() && existing[name.size()] == '=') {
            existing = std::move(entry);
            return;
        }
    }
    environment.push_back(std::move(entry));
}

std::vector<std::string> shell_environment(LocalShellOptions const& options)
{
    std::vector<std::string> environment = application_environment();
    set_variable(environment, "TERM", options.terminal_type);
    // Applied last, so the options can override TERM as well as inherited values.
    for (auto const& [name, value] : options.environment)
        set_variable(environment, name, value);
    return environment;
}

// Retries when a signal interrupts the wait. With WNOHANG the result is 0 while the child still
// runs, its number once it is reaped, and -1 on an error.
pid_t wait_for(pid_t child, int options)
{
    for (;;) {
        pid_t result = waitpid(child, nullptr, options);
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Hang-up first so the shell can pass it on to its jobs and leave cleanly; the kill signal
// for one that ignores it. Either way the child is reaped.
void end_child(pid_t child)
{
    kill(child, SIGHUP);
    for (int check = 0; check < exit_checks; ++check) {
        if (check > 0)
            std::this_thread::sleep_for(exit_check_interval);
        // A result other than 0 means the child was reaped or there is nothing left to wait for,
        // so the kill signal is not needed.
        if (wait_for(child, WNOHANG) != 0)
            return;
    }
    kill(child, SIGKILL);
    wait_for(child, 0);
}

}

// Shared by the LocalShell handle and the reader thread, so it outlives the handle until the
// reader is done. The writer uses a plain this, which holds because the writer is joined either in
// finish or in the destructor.
class LocalShell::Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::shared_ptr<ShellOutput> output, std::shared_ptr<WorkingDirectory> working_directory,
        std::optional<std::string> home, UniqueFd master, UniqueFd stop_event, pid_t child)
        : m_output(std::move(output))
        , m_working_directory(std::move(working_directory))
        , m_home(std::move(home))
        , m_master(std::move(master))
        , m_stop_event(std::move(stop_event))
        , m_child(child)
    {
    }

    ~Core()
    {
        // Only a start that failed after the writer began gets here with it still running.
        if (m_writer.joinable()) {
            request_stop();
            m_writer.join();
        }
    }

    void start_writer()
    {
        m_writer = std::thread([this] { run_writer(); });
    }

    void start_reader()
    {
        // Nobody joins this thread; the captured pointer is what keeps the core alive while it
        // runs.
        std::thread([core = shared_from_this()] { core->run_reader(); }).detach();
    }

    void request_stop()
    {
        std::lock_guard lock(m_mutex);
        // A repeated stop does nothing, so close, the handle's destructor and finish may each ask
        // for one.
        if (m_stopping)
            return;
        m_stopping = true;
        m_changed.notify_all();
        std::uint64_t one = 1;
        // The event is never read back, so it stays readable and each later poll on it returns at
        // once. The notification above wakes only waits on the condition variable.
        [[maybe_unused]] auto written = ::write(m_stop_event.get(), &one, sizeof one);
    }

    void write(std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        // Once the writer has gone nothing would drain the queue, so further input is dropped
        // instead of piling up.
        if (m_stopping || m_writer_ended)
            return;
        m_input.push_back(std::move(bytes));
        m_changed.notify_all();
    }

    void resize(std::uint16_t columns, std::uint16_t rows)
    {
        std::lock_guard lock(m_master_mutex);
        if (!m_master.valid())
            return;
        // The struct takes rows before columns, the reverse of the parameters; the pixel sizes are
        // left at zero.
        winsize size { rows, columns, 0, 0 };
        ioctl(m_master.get(), TIOCSWINSZ, &size);
    }

    pid_t child() const { return m_child; }

private:
    // The output has room for another read, or the shell is stopping (false).
    bool wait_for_output_room()
    {
        // A closed output is not waited for. The reader goes on draining the terminal, so that a
        // shell that keeps printing does not block.
        if (m_output->is_closed())
            return !stopping();
        std::uint64_t ticket;
        {
            // Each wait takes a new ticket, so a late callback for ticket 3 cannot pass for the
            // answer to ticket 4. The lock is let go before when_ready, because a callback run at
            // once on this thread takes the same mutex.
            std::lock_guard lock(m_mutex);
            ticket = ++m_room_asked;
        }
        // The weak pointer keeps a callback that is still pending from holding the core alive.
        m_output->when_ready([weak = weak_from_this(), ticket] {
            if (auto core = weak.lock()) {
                std::lock_guard lock(core->m_mutex);
                // The maximum keeps an older callback that arrives late from lowering the count.
                core->m_room_given = std::max(core->m_room_given, ticket);
                core->m_changed.notify_all();
            }
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopping || m_room_given >= ticket; });
        return !m_stopping;
    }

    bool stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stopping;
    }

    void send(std::string text)
    {
        if (text.empty())
            return;
        try {
            m_output->send(std::move(text));
        } catch (std::exception const&) {
            // A reader that is gone does not stop the shell.
        }
    }

    void run_reader()
    {
        CwdTracker tracker([this] { return m_home; });
        Utf8StreamDecoder decoder;
        std::array<char, read_size> buffer;
        while (wait_for_output_room()) {
            std::array<pollfd, 2> waits { { { m_master.get(), POLLIN, 0 }, { m_stop_event.get(), POLLIN, 0 } } };
            // There is no time limit; the stop event is what ends the wait for a silent shell.
            if (poll(waits.data(), waits.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // Looked at before the terminal, so a stop wins over output that is still unread.
            if (waits[1].revents != 0)
                break;
            // Bytes of a split character held back count against this read, so no message
            // carries more than one read's worth.
            ssize_t count = ::read(m_master.get(), buffer.data(), buffer.size() - decoder.pending());
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // Linux reports EIO on the master once the last slave end is closed, so an error here
            // is the usual end of a shell, as is a count of 0.
            if (count <= 0)
                break;
            std::string_view bytes(buffer.data(), std::size_t(count));
            // The tracker is fed the raw bytes, and the directory is updated before the text that
            // announced it is sent.
            if (auto directory = tracker.feed(bytes))
                m_working_directory->replace(std::move(*directory));
            send(decoder.decode(bytes));
        }
        send(decoder.finish());
        finish();
    }

    // The one end of every shell: writer stopped, child ended and reaped, told, released.
    void finish()
    {
        // Needed before the join: when the terminal ended by itself the writer is still waiting
        // for input and would never return.
        request_stop();
        m_writer.join();
        end_child(m_child);
        try {
            m_output->shell_ended();
        } catch (std::exception const&) {
            // Nothing can be told when the reader cannot be reached.
        }
        {
            std::lock_guard lock(m_master_mutex);
            m_master.reset();
        }
        // Let go of here because the handle may keep the core for much longer. Only the reader
        // thread uses these two once it runs.
        m_output.reset();
        m_working_directory.reset();
    }

    void run_writer()
    {
        for (;;) {
            std::string bytes;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopping || !m_input.empty(); });
                // A stop takes precedence over queued input, which is then discarded unwritten.
                if (m_stopping)
                    break;
                // The bytes leave the queue under the lock but are written after it is released,
                // so a shell slow to read does not hold up callers of write.
                bytes = std::move(m_input.front());
                m_input.pop_front();
            }
            if (!write_all(bytes))
                break;
        }
        std::lock_guard lock(m_mutex);
        // Also reached after a failed write while the shell may still be printing; from then on
        // write drops its input.
        m_writer_ended = true;
        m_input.clear();
    }

    bool write_all(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t count = ::write(m_master.get(), bytes.data(), bytes.size());
            if (count > 0) {
                // The terminal may take only part: if 4 of 10 bytes are accepted, the other 6 go
                // round again.
                bytes.remove_prefix(std::size_t(count));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno == EAGAIN) {
                // The shell is not reading its input; wait for room, or for the end.
                std::array<pollfd, 2> waits { { { m_master.get(), POLLOUT, 0 }, { m_stop_event.get(), POLLIN, 0 } } };
                // An interrupted poll leaves revents at 0, so the loop simply tries the write
                // again.
                if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                    return false;
                if (waits[1].revents != 0)
                    return false;
                continue;
            }
            return false;
        }
        return true;
    }

    std::shared_ptr<ShellOutput> m_output;
    std::shared_ptr<WorkingDirectory> m_working_directory;
    std::optional<std::string> const m_home;

    // Read and written without the lock by the two threads; closed only by the reader after
    // the writer has stopped, under the lock so that a resize never meets a reused number.
    std::mutex m_master_mutex;
    UniqueFd m_master;
    UniqueFd const m_stop_event;
    pid_t const m_child;
    std::thread m_writer;

    // Guards the two flags, the input queue and the tickets. Both threads wait on the one
    // condition variable for different things, hence notify_all.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping { false };
    bool m_writer_ended { false };
    std::deque<std::string> m_input;
    std::uint64_t m_room_asked { 0 };
    std::uint64_t m_room_given { 0 };
};

Result<std::unique_ptr<LocalShell>> LocalShell::spawn(LocalShellOptions options, std::shared_ptr<ShellOutput> output,
    std::shared_ptr<WorkingDirectory> working_directory)
{
    winsize size { options.rows, options.columns, 0, 0 };
    int master_fd = -1;
    int slave_fd = -1;
    if (openpty(&master_fd, &slave_fd, nullptr, nullptr, &size) != 0)
        return fail("openpty: " + system_text(errno));
    UniqueFd master(master_fd);
    UniqueFd slave(slave_fd);
    fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    fcntl(slave.get(), F_SETFD, FD_CLOEXEC);
    // Both threads rely on EAGAIN and poll; a blocking write to a shell that does not read could
    // not be woken by the stop event.
    fcntl(master.get(), F_SETFL, fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    std::array<char, 128> slave_name {};
    if (ptsname_r(master.get(), slave_name.data(), slave_name.size()) != 0)
        return fail("openpty: " + system_text(errno));

    std::optional<std::filesystem::path> home = store::home_dir();
    std::string program = choose_program(options.shell_path);

    // The shell leads a new session; opening the terminal there makes it the controlling one.
    ChildSpawn plan(ChildGroup::NewSession);
    plan.open(0, slave_name.data(), O_RDWR);
    // Standard output and error copy descriptor 0, so the terminal has to be opened there first.
    plan.duplicate(0, 1);
    plan.duplicate(0, 2);
    if (home)
        plan.change_directory(*home);
    Result<pid_t> child = plan.start(program, { program }, shell_environment(options));
    // While this process held the slave end, the reader would not see the terminal end when the
    // shell leaves.
    slave.reset();
    if (!child)
        return fail("spawn shell: " + child.error());

    UniqueFd stop_event(eventfd(0, EFD_CLOEXEC));
    if (!stop_event.valid()) {
        // Saved first, because the calls inside end_child can overwrite errno.
        int error = errno;
        end_child(child.value());
        return fail("reader: " + system_text(error));
    }

    std::optional<std::string> home_text;
    if (home)
        home_text = to_utf8_lossy(home->string());
    // The working directory is copied, not moved, because it is used again below.
    auto core = std::make_shared<Core>(std::move(output), working_directory, home_text,
        std::move(master), std::move(stop_event), child.value());
    try {
        core->start_writer();
    } catch (std::system_error const& error) {
        // The core's destructor stops only the writer, so a failed start has to end the child
        // itself.
        end_child(core->child());
        return fail("writer: " + error.code().message());
    }
    try {
        core->start_reader();
    } catch (std::system_error const& error) {
        end_child(core->child());
        return fail("reader: " + error.code().message());
    }

    // The reader is already running and may have recorded a directory, which the home folder must
    // not replace.
    if (home_text)
        working_directory->set_if_absent(*home_text);
    return std::unique_ptr<LocalShell>(new LocalShell(std::move(core)));
}

LocalShell::LocalShell(std::shared_ptr<Core> core)
    : m_core(std::move(core))
{
}

LocalShell::~LocalShell()
{
    // Does not wait: the reader holds its own reference and finishes the shutdown on its thread,
    // including the grace period for the shell.
    m_core->request_stop();
}

void LocalShell::write(std::string bytes)
{
    m_core->write(std::move(bytes));
}

void LocalShell::resize(std::uint16_t columns, std::uint16_t rows)
{
    m_core->resize(columns, rows);
}

void LocalShell::close()
{
    m_core->request_stop();
}

}
