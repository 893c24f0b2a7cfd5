#include "ssh/connection_loop.h"

#include "ssh/client_config.h"
#include "ssh/known_hosts.h"
#include "ssh/tcp_connect.h"

#include <libssh/server.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vantrel::ssh {

namespace {

// Before main, so that it comes first: connection threads may still be running while the
// process exits, and must not find OpenSSL torn down under them by its own exit handler.
int const libraries_ready = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return ssh_init();
}();

ChannelSlot* slot_of(void* userdata)
{
    return static_cast<ChannelSlot*>(userdata);
}

int milliseconds_until(Clock::time_point when)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

}

Result<std::shared_ptr<ConnectionLoop>> ConnectionLoop::create(ConnectionSettings settings)
{
    if (libraries_ready != SSH_OK)
        return fail("Cannot initialise libssh");
    std::shared_ptr<ConnectionLoop> loop(new ConnectionLoop(std::move(settings)));
    if (!loop->m_session)
        return fail("Cannot create an SSH session");
    if (loop->m_wake_fd < 0)
        return fail(std::string("eventfd: ") + std::strerror(errno));
    return loop;
}

ConnectionLoop::ConnectionLoop(ConnectionSettings settings)
    : m_settings(std::move(settings))
    , m_session(ssh_new())
    , m_wake_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

ConnectionLoop::~ConnectionLoop()
{
    {
        std::lock_guard lock(m_inbox_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_session)
        ssh_free(m_session);
    if (m_wake_fd >= 0)
        ::close(m_wake_fd);
}

asio::awaitable<Result<Unit>> ConnectionLoop::start(Clock::time_point deadline)
{
    return resume_on_executor<Result<Unit>>([this, deadline](auto started) {
        // The thread waits for this lock, so that it is stored before anyone can join it.
        std::lock_guard lock(m_inbox_mutex);
        m_thread = std::thread([this, deadline, started = std::move(started)] { run(deadline, started); });
    });
}

void ConnectionLoop::post(std::function<void(ConnectionLoop&)> job)
{
    {
        std::lock_guard lock(m_inbox_mutex);
        if (m_finished)
            return;
        m_jobs.push_back(std::move(job));
    }
    wake();
}

void ConnectionLoop::submit(std::unique_ptr<Operation> operation)
{
    {
        std::lock_guard lock(m_inbox_mutex);
        if (!m_finished) {
            m_new_operations.push_back(std::move(operation));
            operation = nullptr;
        }
    }
    if (operation) {
        // The loop has ended: nothing touches the session any more, so the abort may run here.
        operation->abort(*this, "The connection is closed");
        return;
    }
    wake();
}

void ConnectionLoop::cancel(std::uint64_t id)
{
    {
        std::lock_guard lock(m_inbox_mutex);
        if (m_finished)
            return;
        m_cancelled.push_back(id);
    }
    wake();
}

void ConnectionLoop::wake()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake_fd, &one, sizeof one);
}

int ConnectionLoop::on_wake(socket_t fd, int, void* userdata)
{
    std::uint64_t count = 0;
    [[maybe_unused]] auto read = ::read(fd, &count, sizeof count);
    // libssh polls every descriptor of the event also inside its own calls (writes,
    // requests), so a wake-up may be taken there, in the middle of a turn.
    static_cast<ConnectionLoop*>(userdata)->m_woken = true;
    return 0;
}

std::string ConnectionLoop::error_text() const
{
    char const* text = ssh_get_error(m_session);
    if (!text || !*text)
        return "The connection is closed";
    return text;
}

void ConnectionLoop::run(Clock::time_point deadline, std::function<void(Result<Unit>)> started)
{
    {
        std::lock_guard lock(m_inbox_mutex);
    }
    // Named so that profiles and `top -H` tell the connection threads apart.
    pthread_setname_np(pthread_self(), "ssh-connection");
    // libssh keeps its log level per thread.
    ssh_set_log_level(SSH_LOG_NOLOG);
    auto connected = connect(deadline);
    bool const ok = connected.ok();
    if (ok) {
        m_open = true;
        started(std::move(connected));
        serve();
    } else {
        started(std::move(connected));
    }
    shut_down();
}

Result<Unit> ConnectionLoop::connect(Clock::time_point deadline)
{
    TRY(auto known_hosts, KnownHosts::in_data_folder());
    TRY(auto recorded, known_hosts.recorded_key_types(m_settings.host, m_settings.port));
    TRY(auto fd, open_tcp_connection(m_settings.host, m_settings.port, deadline, connect_timeout_message));
    m_socket.reset(fd);
    if (auto configured = apply_client_config(m_session, recorded, m_socket.get()); !configured)
        return configured;
    ssh_set_blocking(m_session, 0);
    for (;;) {
        int rc = ssh_connect(m_session);
        if (rc == SSH_OK)
            break;
        if (rc == SSH_ERROR)
            return fail(error_text());
        if (Clock::now() >= deadline)
            return fail(connect_timeout_message);
        // libssh reads what arrived each time it is called; it flushes its own output.
        pollfd entry { m_socket.get(), POLLIN, 0 };
        ::poll(&entry, 1, std::min(milliseconds_until(deadline), 10));
    }
    ssh_key server_key = nullptr;
    if (ssh_get_server_publickey(m_session, &server_key) != SSH_OK)
        return fail(error_text());
    auto verified = known_hosts.verify(m_settings.host, m_settings.port, server_key);
    ssh_key_free(server_key);
    if (!verified)
        return verified;

    m_event = ssh_event_new();
    if (!m_event || ssh_event_add_session(m_event, m_session) != SSH_OK
        || ssh_event_add_fd(m_event, m_wake_fd, POLLIN, &ConnectionLoop::on_wake, this) != SSH_OK)
        return fail("Cannot poll the SSH session");
    m_session_polled = true;
    ssh_set_counters(m_session, &m_sent, &m_received);
    m_last_received = m_last_activity = Clock::now();
    return Unit {};
}

void ConnectionLoop::serve()
{
    bool again = false;
    for (;;) {
        if (ssh_event_dopoll(m_event, again ? 0 : poll_timeout_ms()) == SSH_OK && !drain_session())
            return;
        m_woken = false;
        if (take_inbox())
            return;
        // A step may read packets from the socket and take a wake-up (libssh polls inside
        // writes and requests): what they brought waits in libssh's buffers or our inbox,
        // which no poll reports, so the loop takes another turn at once.
        auto const received = m_received.in_packets;
        again = step_operations() || m_received.in_packets != received || m_woken;
        watch_liveness();
    }
}

bool ConnectionLoop::drain_session()
{
    // libssh reads 4 KiB of the socket per poll: go on while more is ready, within reason. The
    // inbox is looked at after these polls anyway, so the wake-up descriptor stays out of them,
    // which makes each poll cheaper.
    ssh_event_remove_fd(m_event, m_wake_fd);
    for (int round = 0; round < 64 && ssh_event_dopoll(m_event, 0) == SSH_OK; ++round) { }
    return ssh_event_add_fd(m_event, m_wake_fd, POLLIN, &ConnectionLoop::on_wake, this) == SSH_OK;
}

bool ConnectionLoop::take_inbox()
{
    std::vector<std::unique_ptr<Operation>> operations;
    std::vector<std::function<void(ConnectionLoop&)>> jobs;
    std::vector<std::uint64_t> cancelled;
    bool stopping = false;
    {
        std::lock_guard lock(m_inbox_mutex);
        operations.swap(m_new_operations);
        jobs.swap(m_jobs);
        cancelled.swap(m_cancelled);
        stopping = m_stopping;
    }
    if (!operations.empty())
        m_last_activity = Clock::now();
    for (auto& operation : operations)
        m_operations.push_back(std::move(operation));
    for (auto& job : jobs)
        job(*this);
    for (auto id : cancelled) {
        auto it = std::find_if(m_operations.begin(), m_operations.end(), [id](auto const& operation) { return operation->id == id; });
        if (it == m_operations.end())
            continue;
        auto operation = std::move(*it);
        m_operations.erase(it);
        operation->abort(*this, "The operation was cancelled");
    }
    return stopping;
}

bool ConnectionLoop::step_operations()
{
    // The first pending operation of a lane holds back the later ones of that lane.
    bool completed = false;
    std::vector<std::uint64_t> busy;
    for (auto it = m_operations.begin(); it != m_operations.end();) {
        auto& operation = **it;
        if (operation.lane != no_lane && std::find(busy.begin(), busy.end(), operation.lane) != busy.end()) {
            ++it;
            continue;
        }
        if (operation.step(*this)) {
            it = m_operations.erase(it);
            completed = true;
            continue;
        }
        if (operation.lane != no_lane)
            busy.push_back(operation.lane);
        ++it;
    }
    return completed;
}

void ConnectionLoop::watch_liveness()
{
    if (!m_open)
        return;
    if (!ssh_is_connected(m_session)) {
        mark_closed();
        return;
    }
    auto const now = Clock::now();
    if (m_received.in_packets != m_last_in_packets) {
        m_last_in_packets = m_received.in_packets;
        m_last_received = now;
        m_last_activity = now;
        m_unanswered_keepalives = 0;
    }
    if (now - m_last_activity >= inactivity_limit) {
        drop();
        return;
    }
    // An interval of 0 means no keep-alives at all.
    if (m_settings.keepalive_interval.count() == 0)
        return;
    // From the connect on: a server that goes silent while an authentication answer is
    // pending is dropped like any other.
    if (now - std::max(m_last_received, m_last_keepalive) < m_settings.keepalive_interval)
        return;
    if (m_unanswered_keepalives >= unanswered_keepalive_limit) {
        drop();
        return;
    }
    // A call that finds the previous reply only clears it; the second one sends.
    ssh_send_keepalive(m_session);
    ssh_send_keepalive(m_session);
    ++m_unanswered_keepalives;
    m_last_keepalive = now;
}

int ConnectionLoop::poll_timeout_ms() const
{
    if (!m_open)
        return 1000;
    if (m_settings.keepalive_interval.count() == 0)
        return milliseconds_until(m_last_activity + inactivity_limit);
    return milliseconds_until(std::max(m_last_received, m_last_keepalive) + m_settings.keepalive_interval);
}

void ConnectionLoop::drop()
{
    if (!m_open)
        return;
    disconnect_session();
    mark_closed();
}

void ConnectionLoop::disconnect_session()
{
    // libssh frees every channel of a session it disconnects.
    for (auto& slot : m_slots)
        slot->channel = nullptr;
    if (ssh_is_connected(m_session))
        ssh_disconnect(m_session);
}

void ConnectionLoop::mark_closed()
{
    m_open = false;
    if (m_session_polled) {
        ssh_event_remove_session(m_event, m_session);
        m_session_polled = false;
    }
    for (auto& slot : m_slots)
        slot->remote_closed = true;
}

std::shared_ptr<ChannelSlot> ConnectionLoop::make_slot()
{
    auto slot = std::make_shared<ChannelSlot>();
    slot->id = m_next_slot_id++;
    slot->channel = ssh_channel_new(m_session);
    if (!slot->channel)
        return slot;
    ssh_callbacks_init(&slot->callbacks);
    slot->callbacks.userdata = slot.get();
    slot->callbacks.channel_eof_function = &ConnectionLoop::on_eof;
    slot->callbacks.channel_close_function = &ConnectionLoop::on_close;
    slot->callbacks.channel_exit_status_function = &ConnectionLoop::on_exit_status;
    slot->callbacks.channel_exit_signal_function = &ConnectionLoop::on_exit_signal;
    ssh_set_channel_callbacks(slot->channel, &slot->callbacks);
    m_slots.push_back(slot);
    return slot;
}

void ConnectionLoop::release_slot(std::shared_ptr<ChannelSlot> const& slot)
{
    for (auto it = m_operations.begin(); it != m_operations.end();) {
        if ((*it)->lane == slot->send_lane() || (*it)->lane == slot->receive_lane()) {
            auto operation = std::move(*it);
            it = m_operations.erase(it);
            operation->abort(*this, "The channel is closed");
        } else {
            ++it;
        }
    }
    if (slot->channel) {
        // libssh may keep a channel until the server's close arrives: it must not call back
        // into a slot that is gone by then.
        ssh_remove_channel_callbacks(slot->channel, &slot->callbacks);
        ssh_channel_free(slot->channel);
        slot->channel = nullptr;
    }
    slot->local_closed = true;
    m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), slot), m_slots.end());
}

void ConnectionLoop::shut_down()
{
    std::vector<std::unique_ptr<Operation>> operations;
    std::vector<std::function<void(ConnectionLoop&)>> jobs;
    {
        std::lock_guard lock(m_inbox_mutex);
        m_finished = true;
        operations.swap(m_new_operations);
        jobs.swap(m_jobs);
    }
    for (auto& job : jobs)
        job(*this);
    for (auto& operation : operations)
        m_operations.push_back(std::move(operation));
    auto pending = std::move(m_operations);
    m_operations.clear();
    for (auto& operation : pending)
        operation->abort(*this, "The connection is closed");
    if (m_session_polled)
        ssh_event_remove_session(m_event, m_session);
    m_session_polled = false;
    if (m_event) {
        ssh_event_remove_fd(m_event, m_wake_fd);
        ssh_event_free(m_event);
    }
    m_event = nullptr;
    disconnect_session();
    m_open = false;
    for (auto& slot : m_slots)
        slot->remote_closed = true;
    m_slots.clear();
    // Frees what channels are left.
    ssh_free(m_session);
    m_session = nullptr;
    m_socket.reset();
}

void ConnectionLoop::on_eof(ssh_session, ssh_channel, void* userdata)
{
    slot_of(userdata)->messages.push_back(ChannelEof {});
}

void ConnectionLoop::on_close(ssh_session, ssh_channel, void* userdata)
{
    slot_of(userdata)->remote_closed = true;
}

void ConnectionLoop::on_exit_status(ssh_session, ssh_channel, int status, void* userdata)
{
    slot_of(userdata)->messages.push_back(ChannelExitStatus { static_cast<std::uint32_t>(status) });
}

void ConnectionLoop::on_exit_signal(ssh_session, ssh_channel, char const* signal, int, char const*, char const*, void* userdata)
{
    slot_of(userdata)->messages.push_back(ChannelExitSignal { signal ? signal : "" });
}

}
