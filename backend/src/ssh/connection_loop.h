#pragma once

// The thread that owns one libssh session: it connects, then polls the session and an eventfd,
// runs what tasks handed it, and steps every pending operation after each poll. Nothing here
// is meant for callers outside the ssh folder: they use `Connection` and `SessionChannel`.

#include "base/result.h"
#include "base/resume.h"
#include "ssh/connection.h"
#include "ssh/session_channel.h"
#include "base/unique_fd.h"

#include <asio/awaitable.hpp>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::ssh {

using Clock = std::chrono::steady_clock;

// Name lookup, TCP connection, version and key exchange together get this long.
inline constexpr std::chrono::seconds connect_time_limit { 15 };
inline constexpr char const* connect_timeout_message = "Connection timed out after 15 seconds";

// Data of one stream taken from libssh and not yet handed out. The buffer is kept for the
// next reads (no allocation per read) and never zeroed: only the part libssh wrote is used.
struct HeldData {
    std::unique_ptr<char[]> buffer;
    std::size_t capacity { 0 };
    std::size_t offset { 0 };
    std::size_t size { 0 };
    bool empty() const { return offset == size; }
    char* room(std::size_t wanted)
    {
        if (capacity < wanted) {
            buffer = std::make_unique_for_overwrite<char[]>(wanted);
            capacity = wanted;
        }
        return buffer.get();
    }
};

// A channel as the loop keeps it. Only the loop thread touches it.
// The window a channel's peer may fill ahead of the reads, unless the channel asks for less.
constexpr std::size_t default_receive_window = 4 * 1024 * 1024;

struct ChannelSlot {
    std::uint64_t id { 0 };
    ssh_channel channel { nullptr };
    ssh_channel_callbacks_struct callbacks {};
    // EOF, exit status and exit signal, in the order the server sent them.
    std::deque<ChannelEvent> messages;
    // Standard and extended data, indexed by `OutputStream`.
    std::array<HeldData, 2> held;
    // Bytes taken from libssh since the peer's window was last opened in full.
    std::size_t taken_since_window { 0 };
    // The window the peer may fill ahead of the reads; set before the channel carries data.
    std::atomic<std::size_t> receive_window { default_receive_window };
    bool remote_closed { false };
    bool local_closed { false };
    // A request was sent and its reply has not been taken yet.
    bool request_pending { false };

    // Operations on one channel keep their order within a direction.
    std::uint64_t send_lane() const { return id * 2; }
    std::uint64_t receive_lane() const { return id * 2 + 1; }
};

class ConnectionLoop : public std::enable_shared_from_this<ConnectionLoop> {
public:
    // Runs on the loop thread after every poll until it gives the operation's value.
    template<typename T>
    using Step = std::function<std::optional<T>(ConnectionLoop&)>;
    // Runs on the loop thread instead when the operation is cancelled or the loop ends.
    template<typename T>
    using Abort = std::function<T(ConnectionLoop&, std::string const& reason)>;

    // Operations that need no order among themselves.
    static constexpr std::uint64_t no_lane = 0;

    static Result<std::shared_ptr<ConnectionLoop>> create(ConnectionSettings settings);
    ~ConnectionLoop();
    ConnectionLoop(ConnectionLoop const&) = delete;
    ConnectionLoop& operator=(ConnectionLoop const&) = delete;

    // Starts the thread, which opens the TCP connection, runs the key exchange and checks the
    // host key, all before `deadline`; completes with the outcome. After a success the loop
    // goes on serving operations until it is destroyed.
    asio::awaitable<Result<Unit>> start(Clock::time_point deadline);

    // Hands an operation to the loop and awaits its value. Cancellation aborts it.
    template<typename T>
    asio::awaitable<T> perform(std::uint64_t lane, Step<T> step, Abort<T> abort);

    // Runs `job` on the loop thread soon; nothing is awaited.
    void post(std::function<void(ConnectionLoop&)> job);

    bool is_open() const { return m_open.load(); }

    // Loop thread only.
    ssh_session session() const { return m_session; }
    std::string error_text() const;
    std::shared_ptr<ChannelSlot> make_slot();
    void release_slot(std::shared_ptr<ChannelSlot> const& slot);
    // Ends the connection now (disconnect reason 11); every channel on it ends.
    void drop();

private:
    struct Operation {
        virtual ~Operation() = default;
        virtual bool step(ConnectionLoop&) = 0;
        virtual void abort(ConnectionLoop&, std::string const& reason) = 0;
        std::uint64_t id { 0 };
        std::uint64_t lane { no_lane };
    };

    template<typename T>
    struct TypedOperation final : Operation {
        Step<T> step_function;
        Abort<T> abort_function;
        std::function<void(T)> complete;
        bool step(ConnectionLoop& loop) override
        {
            auto value = step_function(loop);
            if (!value)
                return false;
            complete(std::move(*value));
            return true;
        }
        void abort(ConnectionLoop& loop, std::string const& reason) override { complete(abort_function(loop, reason)); }
    };

    explicit ConnectionLoop(ConnectionSettings settings);

    std::uint64_t next_id() { return m_next_id.fetch_add(1); }
    void submit(std::unique_ptr<Operation> operation);
    void cancel(std::uint64_t id);
    void wake();

    void run(Clock::time_point deadline, std::function<void(Result<Unit>)> started);
    Result<Unit> connect(Clock::time_point deadline);
    void serve();
    // False when the loop can no longer be woken.
    bool drain_session();
    bool take_inbox();
    // True when an operation completed.
    bool step_operations();
    void watch_liveness();
    int poll_timeout_ms() const;
    void mark_closed();
    void disconnect_session();
    void shut_down();

    static void on_eof(ssh_session, ssh_channel, void* userdata);
    static void on_close(ssh_session, ssh_channel, void* userdata);
    static void on_exit_status(ssh_session, ssh_channel, int status, void* userdata);
    static void on_exit_signal(ssh_session, ssh_channel, char const* signal, int core, char const* message, char const* language, void* userdata);
    static int on_wake(socket_t fd, int revents, void* userdata);

    ConnectionSettings m_settings;
    ssh_session m_session { nullptr };
    // libssh does not close a socket it was handed: ours to close, once the session is freed.
    UniqueFd m_socket;
    ssh_event m_event { nullptr };
    int m_wake_fd { -1 };
    std::thread m_thread;
    std::atomic<bool> m_open { false };
    std::atomic<std::uint64_t> m_next_id { 1 };

    // Handed over by other threads.
    std::mutex m_inbox_mutex;
    std::vector<std::unique_ptr<Operation>> m_new_operations;
    std::vector<std::function<void(ConnectionLoop&)>> m_jobs;
    std::vector<std::uint64_t> m_cancelled;
    bool m_stopping { false };
    bool m_finished { false };

    // Loop thread only.
    std::list<std::unique_ptr<Operation>> m_operations;
    std::vector<std::shared_ptr<ChannelSlot>> m_slots;
    std::uint64_t m_next_slot_id { 1 };
    bool m_session_polled { false };
    bool m_woken { false };
    ssh_counter_struct m_sent {};
    ssh_counter_struct m_received {};
    std::uint64_t m_last_in_packets { 0 };
    Clock::time_point m_last_received {};
    Clock::time_point m_last_activity {};
    Clock::time_point m_last_keepalive {};
    int m_unanswered_keepalives { 0 };
};

template<typename T>
asio::awaitable<T> ConnectionLoop::perform(std::uint64_t lane, Step<T> step, Abort<T> abort)
{
    auto start = [self = shared_from_this(), lane, step = std::move(step), abort = std::move(abort)](auto resume, auto slot) mutable {
        auto operation = std::make_unique<TypedOperation<T>>();
        operation->id = self->next_id();
        operation->lane = lane;
        operation->step_function = std::move(step);
        operation->abort_function = std::move(abort);
        // The task always resumes on its own executor, never on the loop thread.
        operation->complete = std::move(resume);
        if (slot.is_connected()) {
            slot.assign([weak = std::weak_ptr<ConnectionLoop>(self), id = operation->id](asio::cancellation_type) {
                if (auto loop = weak.lock())
                    loop->cancel(id);
            });
        }
        self->submit(std::move(operation));
    };
    return resume_on_executor<T>(std::move(start));
}

}
