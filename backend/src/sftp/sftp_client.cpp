#include "sftp/sftp_client.h"

#include "base/runtime.h"
#include "sftp/packet_assembler.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace vantrel::sftp {

namespace {

// Replies beyond this length are refused: OpenSSH never sends more than 256 KiB.
constexpr std::size_t largest_message = 4 * 1024 * 1024;
// Requests waiting for the writer; a sender waits in line for room when the queue is full.
constexpr std::size_t outgoing_capacity = 64;
// Small requests that queued up meanwhile go out in one write, up to this size.
constexpr std::size_t gather_limit = 64 * 1024;
// Read and write lengths every version 3 server takes, for servers that announce no limits.
constexpr std::uint32_t default_transfer_length = 32768;
// The most a READ or WRITE asks for, whatever the server allows.
constexpr std::uint32_t largest_transfer_length = 1024 * 1024;
// Room for the type, id, handle and offset fields of a WRITE within the server's packet limit.
constexpr std::uint32_t write_overhead = 1024;

// How often requests are checked for replies that are overdue.
constexpr std::chrono::milliseconds sweep_interval(250);

constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr char const* closed_text = "SFTP session closed";

std::string timeout_text(std::chrono::seconds timeout)
{
    return "No reply from the SFTP server within " + std::to_string(timeout.count()) + " seconds";
}

}

struct PendingReply::Slot {
    // Room for the word that a request waiting in line was queued, and for its outcome.
    Slot(asio::any_io_executor executor, std::chrono::steady_clock::time_point deadline)
        : replies(std::move(executor), 2)
        , deadline(deadline)
    {
    }

    // The reply, or why none will come, or (first, and only to a request that waited for
    // room) that it was queued. A plain struct: asio wants a default value.
    struct Delivery {
        Message reply;
        std::optional<std::string> failure;
        bool queued { false };
    };

    void deliver(Message reply) { replies.try_send(asio::error_code(), Delivery { std::move(reply), std::nullopt }); }
    void fail_with(std::string const& reason) { replies.try_send(asio::error_code(), Delivery { {}, reason }); }
    void mark_queued() { replies.try_send(asio::error_code(), Delivery { {}, std::nullopt, true }); }

    asio::experimental::concurrent_channel<void(asio::error_code, Delivery)> replies;
    std::chrono::steady_clock::time_point deadline;
};

struct SftpClient::Session : std::enable_shared_from_this<SftpClient::Session> {
    struct Ticket {
        std::uint32_t id;
        std::shared_ptr<PendingReply::Slot> slot;
    };
    // A request that found the queue full, with its packet.
    struct WaitingRequest {
        std::uint32_t id;
        std::shared_ptr<PendingReply::Slot> slot;
        std::string packet;
    };

    Session(std::unique_ptr<ByteStream> stream, Options options)
        : stream(std::move(stream))
        , options(options)
        , outgoing(runtime().get_executor(), outgoing_capacity)
    {
    }

    std::unique_ptr<ByteStream> stream;
    Options const options;
    asio::experimental::concurrent_channel<void(asio::error_code, std::string)> outgoing;

    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<PendingReply::Slot>> pending;
    // Waits for VERSION, which carries no request id.
    std::shared_ptr<PendingReply::Slot> version_slot;
    std::uint32_t next_id { 1 };
    std::optional<std::string> end_reason;
    // The queue's room is counted here, so that a full queue never holds a sender inside the
    // channel, where neither the request time-out nor the session's end could reach it.
    std::size_t queued { 0 };
    std::deque<WaitingRequest> waiting_for_room;

    // Set while starting, read-only afterwards.
    std::map<std::string, std::string, std::less<>> extensions;
    std::uint32_t read_length { default_transfer_length };
    std::uint32_t write_length { default_transfer_length };

    // A server that let a request's time run out, and has sent nothing since, is taken to be
    // gone silent: what is asked of it then (a close after a failed write, the other half's
    // close) waits only until the next sweep, so that no stage of a task waits a limit of its
    // own. Anything it sends ends that.
    bool silent { false };

    // Called with the mutex held, or before the session is shared.
    std::chrono::steady_clock::time_point deadline() const
    {
        auto const now = std::chrono::steady_clock::now();
        return silent ? now : now + options.request_timeout;
    }

    Result<Ticket> open_ticket(asio::any_io_executor executor)
    {
        std::lock_guard lock(mutex);
        if (end_reason)
            return fail(*end_reason);
        auto id = next_id++;
        auto slot = std::make_shared<PendingReply::Slot>(std::move(executor), deadline());
        pending.emplace(id, slot);
        return Ticket { id, std::move(slot) };
    }

    // Id 0 stands for the VERSION the start waits for.
    void forget(std::uint32_t id)
    {
        std::lock_guard lock(mutex);
        if (id == 0) {
            version_slot.reset();
            return;
        }
        if (pending.erase(id) && !waiting_for_room.empty())
            std::erase_if(waiting_for_room, [id](WaitingRequest const& request) { return request.id == id; });
    }

    // Queues the packet when there is room and nobody waits before it (true); otherwise it
    // waits in line, and its slot hears either that the writer queued it or why it failed.
    bool enqueue(std::uint32_t id, std::shared_ptr<PendingReply::Slot> const& slot, std::string& packet)
    {
        std::lock_guard lock(mutex);
        if (queued < outgoing_capacity && waiting_for_room.empty()) {
            ++queued;
            outgoing.try_send(asio::error_code(), std::move(packet));
            return true;
        }
        waiting_for_room.push_back({ id, slot, std::move(packet) });
        return false;
    }

    // The writer took `count` packets: requests waiting in line move up into their room.
    void make_room(std::size_t count)
    {
        std::lock_guard lock(mutex);
        queued -= count;
        while (queued < outgoing_capacity && !waiting_for_room.empty()) {
            auto request = std::move(waiting_for_room.front());
            waiting_for_room.pop_front();
            ++queued;
            outgoing.try_send(asio::error_code(), std::move(request.packet));
            // Under the lock: its outcome cannot be sent before this word.
            request.slot->mark_queued();
        }
    }

    // Fails the requests whose time is up. One timer per session keeps a request's wait as
    // cheap as the wait for its reply.
    static asio::awaitable<void> sweep(std::weak_ptr<Session> weak)
    {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        for (;;) {
            timer.expires_after(sweep_interval);
            co_await timer.async_wait(use_tuple);
            auto self = weak.lock();
            if (!self || !self->fail_overdue())
                co_return;
        }
    }

    // False once the session has ended.
    bool fail_overdue()
    {
        auto const now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<PendingReply::Slot>> overdue;
        {
            std::lock_guard lock(mutex);
            if (end_reason)
                return false;
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->second->deadline <= now) {
                    overdue.push_back(std::move(it->second));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            if (version_slot && version_slot->deadline <= now)
                overdue.push_back(std::move(version_slot));
            std::erase_if(waiting_for_room, [now](WaitingRequest const& request) { return request.slot->deadline <= now; });
            if (!overdue.empty())
                silent = true;
        }
        for (auto& slot : overdue)
            slot->fail_with(timeout_text(options.request_timeout));
        return true;
    }

    // Fails every request under way, and all later ones, with the reason; ends the stream.
    void end(std::string reason)
    {
        std::unordered_map<std::uint32_t, std::shared_ptr<PendingReply::Slot>> waiting;
        std::shared_ptr<PendingReply::Slot> version;
        {
            std::lock_guard lock(mutex);
            if (end_reason)
                return;
            end_reason = reason;
            waiting.swap(pending);
            version.swap(version_slot);
            waiting_for_room.clear();
        }
        if (version)
            version->fail_with(reason);
        for (auto& [id, slot] : waiting)
            slot->fail_with(reason);
        outgoing.close();
        asio::co_spawn(runtime(), [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->stream->close(); },
            asio::detached);
    }

    void deliver(Message message)
    {
        std::shared_ptr<PendingReply::Slot> slot;
        {
            std::lock_guard lock(mutex);
            silent = false;
            if (version_slot) {
                if (message.type() != MessageType::Version) {
                    // Nothing may come before VERSION.
                    slot = nullptr;
                } else {
                    slot.swap(version_slot);
                }
            } else if (auto id = reply_id(message)) {
                if (auto it = pending.find(*id); it != pending.end()) {
                    slot = std::move(it->second);
                    pending.erase(it);
                } else {
                    // The request was given up (time-out, or its reader stopped early).
                    return;
                }
            }
        }
        if (!slot) {
            end(bad_message("reply out of place from the SFTP server").message);
            return;
        }
        slot->deliver(std::move(message));
    }

    asio::awaitable<void> run_reader()
    {
        auto self = shared_from_this();
        PacketAssembler assembler(largest_message);
        std::vector<std::string> complete;
        for (;;) {
            auto bytes = co_await stream->read();
            if (!bytes) {
                end(bytes.error());
                co_return;
            }
            if (bytes.value().empty()) {
                end("The SFTP server ended the session");
                co_return;
            }
            complete.clear();
            auto fed = assembler.feed(bytes.value(), complete);
            for (auto& message : complete)
                deliver(Message { std::move(message) });
            if (!fed) {
                end(fed.error());
                co_return;
            }
        }
    }

    asio::awaitable<void> run_writer()
    {
        auto self = shared_from_this();
        for (;;) {
            auto [error, bytes] = co_await outgoing.async_receive(use_tuple);
            if (error)
                co_return;
            std::size_t taken = 1;
            while (bytes.size() < gather_limit
                && outgoing.try_receive([&bytes, &taken](asio::error_code error, std::string more) {
                       if (!error) {
                           bytes += more;
                           ++taken;
                       }
                   })) {
            }
            make_room(taken);
            auto written = co_await stream->write(std::move(bytes));
            if (!written) {
                end(written.error());
                co_return;
            }
        }
    }

    asio::awaitable<Result<PendingReply>> send(PacketBuilder&& builder)
    {
        CO_TRY(auto ticket, open_ticket(co_await asio::this_coro::executor));
        auto [id, slot] = std::move(ticket);
        PendingReply reply(shared_from_this(), id, slot);
        auto packet = std::move(builder).finish(id);
        // A request that finds room is queued without a trip through the executor, which costs
        // more than the request itself.
        if (enqueue(id, slot, packet))
            co_return std::move(reply);
        // Waiting in line ends as a sent request's wait does: by the time-out or the end.
        auto [error, delivery] = co_await slot->replies.async_receive(use_tuple);
        if (error)
            co_return fail(closed_text);
        if (delivery.failure)
            co_return fail(*delivery.failure);
        co_return std::move(reply);
    }
};

PendingReply::PendingReply(std::shared_ptr<SftpClient::Session> session, std::uint32_t id, std::shared_ptr<Slot> slot)
    : m_session(std::move(session))
    , m_id(id)
    , m_slot(std::move(slot))
{
}

PendingReply::PendingReply(PendingReply&& other) noexcept
    : m_session(std::move(other.m_session))
    , m_id(other.m_id)
    , m_slot(std::move(other.m_slot))
{
}

PendingReply& PendingReply::operator=(PendingReply&& other) noexcept
{
    if (this != &other) {
        forget();
        m_session = std::move(other.m_session);
        m_id = other.m_id;
        m_slot = std::move(other.m_slot);
    }
    return *this;
}

PendingReply::~PendingReply()
{
    forget();
}

void PendingReply::forget()
{
    if (m_session)
        m_session->forget(m_id);
    m_session.reset();
    m_slot.reset();
}

asio::awaitable<Result<Message>> PendingReply::receive()
{
    auto slot = m_slot;
    // A reply that is already there is taken at once, without a trip through the executor.
    std::optional<std::tuple<asio::error_code, Slot::Delivery>> arrived;
    slot->replies.try_receive([&arrived](asio::error_code error, Slot::Delivery delivery) { arrived.emplace(error, std::move(delivery)); });
    if (!arrived)
        arrived.emplace(co_await slot->replies.async_receive(use_tuple));
    auto& [error, delivery] = *arrived;
    forget();
    if (error)
        co_return fail(closed_text);
    if (delivery.failure)
        co_return fail(*delivery.failure);
    co_return std::move(delivery.reply);
}

SftpClient::SftpClient(std::shared_ptr<Session> session)
    : m_session(std::move(session))
{
}

SftpClient::~SftpClient()
{
    m_session->end(closed_text);
}

asio::awaitable<Result<std::shared_ptr<SftpClient>>> SftpClient::start(std::unique_ptr<ByteStream> stream, Options options)
{
    auto session = std::make_shared<Session>(std::move(stream), options);
    auto executor = co_await asio::this_coro::executor;
    session->version_slot = std::make_shared<PendingReply::Slot>(executor, session->deadline());
    // The client handle exists from here on, so that every way out ends the session. It comes
    // before the replies waited for here: a start destroyed while it waits (the runtime shutting
    // down) forgets them before the session ends, instead of completing a wait that is gone.
    std::shared_ptr<SftpClient> client(new SftpClient(session));
    PendingReply version(session, 0, session->version_slot);
    asio::co_spawn(runtime(), session->run_reader(), asio::detached);
    asio::co_spawn(runtime(), session->run_writer(), asio::detached);
    asio::co_spawn(runtime(), Session::sweep(session), asio::detached);

    // The first packet of a new session always finds room.
    auto init = PacketBuilder(MessageType::Init).finish(protocol_version);
    session->enqueue(0, session->version_slot, init);
    auto reply = co_await version.receive();
    if (!reply)
        co_return fail(reply.error());
    auto reader = PacketReader(reply.value().bytes);
    reader.u8();
    auto server_version = reader.u32();
    if (!server_version)
        co_return bad_message("version reply cut short");
    if (*server_version != protocol_version)
        co_return fail("The SFTP server speaks version " + std::to_string(*server_version) + ", not version 3");
    while (!reader.at_end()) {
        auto name = reader.string();
        auto data = reader.string();
        if (!name || !data)
            co_return bad_message("version reply cut short");
        session->extensions.emplace(std::string(*name), std::string(*data));
    }

    if (client->has_extension("limits@openssh.com")) {
        PacketBuilder request(MessageType::Extended);
        request.add_string("limits@openssh.com");
        CO_TRY(auto pending, co_await session->send(std::move(request)));
        auto limits = co_await pending.receive();
        if (!limits)
            co_return fail(limits.error());
        if (limits.value().type() != MessageType::ExtendedReply)
            co_return bad_message("limits reply of the wrong type");
        auto fields = limits.value().fields();
        auto packet_length = fields.u64();
        auto read_length = fields.u64();
        auto write_length = fields.u64();
        if (!packet_length || !read_length || !write_length)
            co_return bad_message("limits reply cut short");
        // Zero means "no limit".
        auto pick = [](std::uint64_t announced) {
            return announced == 0 ? largest_transfer_length
                                  : static_cast<std::uint32_t>(std::min<std::uint64_t>(announced, largest_transfer_length));
        };
        session->read_length = pick(*read_length);
        session->write_length = pick(*write_length);
        if (*packet_length > write_overhead)
            session->write_length = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(session->write_length, *packet_length - write_overhead));
    }
    co_return client;
}

asio::awaitable<void> SftpClient::close()
{
    m_session->end(closed_text);
    co_await m_session->stream->close();
}

bool SftpClient::is_open() const
{
    std::lock_guard lock(m_session->mutex);
    return !m_session->end_reason;
}

bool SftpClient::has_extension(std::string_view name) const
{
    return m_session->extensions.contains(name);
}

std::uint32_t SftpClient::read_length() const
{
    return m_session->read_length;
}

std::uint32_t SftpClient::write_length() const
{
    return m_session->write_length;
}

asio::awaitable<Result<Message>> SftpClient::request(PacketBuilder&& builder)
{
    CO_TRY(auto pending, co_await m_session->send(std::move(builder)));
    co_return co_await pending.receive();
}

asio::awaitable<Result<Unit>> SftpClient::string_request(MessageType type, std::string path)
{
    PacketBuilder builder(type);
    builder.add_string(path);
    if (type == MessageType::Mkdir)
        add_empty_attributes(builder);
    CO_TRY(auto reply, co_await request(std::move(builder)));
    co_return status_reply(reply);
}

asio::awaitable<Result<FileAttributes>> SftpClient::stat(std::string path)
{
    PacketBuilder builder(MessageType::Stat);
    builder.add_string(path);
    CO_TRY(auto reply, co_await request(std::move(builder)));
    co_return attributes_reply(reply);
}

asio::awaitable<Result<RemoteHandle>> SftpClient::open(std::string path, std::uint32_t flags)
{
    PacketBuilder builder(MessageType::Open);
    builder.add_string(path).add_u32(flags);
    add_empty_attributes(builder);
    CO_TRY(auto reply, co_await request(std::move(builder)));
    co_return handle_reply(reply);
}

asio::awaitable<Result<Unit>> SftpClient::close_handle(RemoteHandle handle)
{
    co_return co_await string_request(MessageType::Close, handle);
}

asio::awaitable<Result<std::vector<DirectoryEntry>>> SftpClient::list_directory(std::string path)
{
    PacketBuilder builder(MessageType::Opendir);
    builder.add_string(path);
    CO_TRY(auto opened, co_await request(std::move(builder)));
    CO_TRY(auto handle, handle_reply(opened));
    auto entries = co_await read_directory(handle);
    // The listing stands whatever the server says to the close.
    co_await close_handle(handle);
    co_return entries;
}

asio::awaitable<Result<std::vector<DirectoryEntry>>> SftpClient::read_directory(RemoteHandle const& handle)
{
    std::vector<DirectoryEntry> entries;
    for (;;) {
        PacketBuilder builder(MessageType::Readdir);
        builder.add_string(handle);
        CO_TRY(auto reply, co_await request(std::move(builder)));
        CO_TRY(auto batch, name_reply(reply));
        if (!batch)
            break;
        for (auto& entry : *batch) {
            if (entry.name != "." && entry.name != "..")
                entries.push_back(std::move(entry));
        }
    }
    co_return entries;
}

asio::awaitable<Result<Unit>> SftpClient::mkdir(std::string path)
{
    co_return co_await string_request(MessageType::Mkdir, path);
}

asio::awaitable<Result<Unit>> SftpClient::rmdir(std::string path)
{
    co_return co_await string_request(MessageType::Rmdir, path);
}

asio::awaitable<Result<Unit>> SftpClient::remove(std::string path)
{
    co_return co_await string_request(MessageType::Remove, path);
}

asio::awaitable<Result<Unit>> SftpClient::rename(std::string from, std::string to)
{
    PacketBuilder builder(MessageType::Rename);
    builder.add_string(from).add_string(to);
    CO_TRY(auto reply, co_await request(std::move(builder)));
    co_return status_reply(reply);
}

asio::awaitable<Result<std::string>> SftpClient::realpath(std::string path)
{
    PacketBuilder builder(MessageType::Realpath);
    builder.add_string(path);
    CO_TRY(auto reply, co_await request(std::move(builder)));
    CO_TRY(auto names, name_reply(reply));
    if (!names || names->size() != 1)
        co_return bad_message("realpath reply without one name");
    co_return std::move(names->front().name);
}

asio::awaitable<Result<PendingReply>> SftpClient::send_read(RemoteHandle const& handle, std::uint64_t offset, std::uint32_t length)
{
    PacketBuilder builder(MessageType::Read);
    builder.add_string(handle).add_u64(offset).add_u32(length);
    co_return co_await m_session->send(std::move(builder));
}

asio::awaitable<Result<PendingReply>> SftpClient::send_write(RemoteHandle const& handle, std::uint64_t offset, std::string_view data)
{
    PacketBuilder builder(MessageType::Write, 32 + handle.size() + data.size());
    builder.add_string(handle).add_u64(offset).add_string(data);
    co_return co_await m_session->send(std::move(builder));
}

asio::awaitable<Result<PendingReply>> SftpClient::send_close(RemoteHandle const& handle)
{
    PacketBuilder builder(MessageType::Close);
    builder.add_string(handle);
    co_return co_await m_session->send(std::move(builder));
}

}
