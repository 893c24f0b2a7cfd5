/*
 * Opens a TCP connection within one deadline that covers name resolution and every address tried.
 * Resolution runs on a detached thread, and the addresses come back as copies. Each address then
 * gets a non-blocking socket and a poll for the time still left. A refused or unreachable address
 * moves on to the next, while a time-out ends the whole attempt.
 */
#include "ssh/tcp_connect.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::ssh {

namespace {

using Clock = std::chrono::steady_clock;

// Holds the socket address by value, so it outlives the resolver's list.
struct Address {
    int family;
    int type;
    int protocol;
    sockaddr_storage storage;
    socklen_t length;
};

Result<std::vector<Address>> resolve_now(std::string const& host, std::uint16_t port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    // EAI_SYSTEM means the real cause is in errno; other codes have their own texts.
    if (rc != 0)
        return fail(rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
    std::vector<Address> addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        Address address { entry->ai_family, entry->ai_socktype, entry->ai_protocol, {}, entry->ai_addrlen };
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
}

// The resolver cannot be interrupted, so it runs on a thread of its own whose late answer is
// simply dropped when the deadline passed first.
std::optional<Result<std::vector<Address>>> resolve_before(std::string const& host, std::uint16_t port, Clock::time_point deadline)
{
    // Shared with the thread, which may finish after this function has returned; host and port are
    // captured as copies for the same reason.
    auto promise = std::make_shared<std::promise<Result<std::vector<Address>>>>();
    auto answer = promise->get_future();
    std::thread([promise, host, port] { promise->set_value(resolve_now(host, port)); }).detach();
    if (answer.wait_until(deadline) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

// Clamped at 0 because poll takes a negative time-out as waiting without end. Part milliseconds
// are cut off, so 0.9 ms left gives 0.
int remaining_ms(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

enum class Attempt { Connected, Failed, TimedOut };

Attempt connect_one(int fd, Address const& address, Clock::time_point deadline, int& error)
{
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address.storage), address.length) == 0)
        return Attempt::Connected;
    if (errno != EINPROGRESS) {
        error = errno;
        return Attempt::Failed;
    }
    // Repeats only after a signal interrupted poll, with the time left worked out anew so that
    // interruptions cannot stretch the deadline.
    for (;;) {
        pollfd entry { fd, POLLOUT, 0 };
        int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            error = errno;
            return Attempt::Failed;
        }
        if (ready == 0)
            return Attempt::TimedOut;
        // A socket turns writable when the connect fails as well as when it succeeds; SO_ERROR
        // tells which, with 0 for success.
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        return error == 0 ? Attempt::Connected : Attempt::Failed;
    }
}

}

Result<int> open_tcp_connection(std::string const& host, std::uint16_t port, Clock::time_point deadline, std::string const& timeout_text)
{
    auto resolved = resolve_before(host, port, deadline);
    if (!resolved)
        return fail(timeout_text);
    if (!resolved->ok())
        return fail(resolved->error());
    // Reported when the address list is empty; otherwise each failure overwrites it.
    int error = EHOSTUNREACH;
    for (auto const& address : resolved->value()) {
        // Non-blocking makes connect return EINPROGRESS instead of waiting past the deadline;
        // close-on-exec keeps the socket out of programs started later.
        int fd = ::socket(address.family, address.type | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        switch (connect_one(fd, address, deadline, error)) {
        case Attempt::Connected: {
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // The caller now owns the descriptor and must close it.
            return fd;
        }
        case Attempt::TimedOut:
            ::close(fd);
            // The deadline is shared, so no time remains for further addresses.
            return fail(timeout_text);
        case Attempt::Failed:
            ::close(fd);
            // Leaves the switch only; the loop goes on with the next address.
            break;
        }
    }
    return fail(std::strerror(error));
}

}
