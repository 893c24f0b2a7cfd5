/*
 * Relays loopback TCP connections from one background thread, which polls a wake descriptor, the
 * listening socket and both sockets of every pair, and forwards what is readable. Other threads do
 * not touch the pairs while it runs: they leave a request in m_flow or m_cut under the mutex, or
 * in the atomic m_stopping, and the loop picks it up. A request that must take effect at once is
 * followed by wake(), because the loop otherwise sleeps in poll without a timeout.
 */
#include "support/tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vantrel::testing {

namespace {

int connect_to(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One read forwarded whole; false when either side has ended.
bool forward(int from, int to)
{
    char buffer[65536];
    ssize_t count = ::read(from, buffer, sizeof buffer);
    if (count <= 0)
        return false;
    // write may accept fewer bytes than asked: with 1000 bytes read and 600 accepted, the next
    // round sends the remaining 400 from offset 600.
    for (ssize_t sent = 0; sent < count;) {
        ssize_t written = ::write(to, buffer + sent, static_cast<std::size_t>(count - sent));
        if (written <= 0)
            return false;
        sent += written;
    }
    return true;
}

}

TcpRelay::TcpRelay(std::uint16_t target_port)
    : m_target_port(target_port)
    , m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    , m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // The port is left at zero, so the kernel picks a free one at bind and getsockname then tells
    // which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("tcp relay: cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    // The flag is set before the wake so that the loop sees it when poll returns, and the join
    // comes before the closing because the thread uses the pairs until it ends.
    m_stopping = true;
    wake();
    m_thread.join();
    close_pairs();
    ::close(m_listener);
    ::close(m_wake);
}

void TcpRelay::hold_server_after_next()
{
    std::lock_guard lock(m_mutex);
    // No wake is needed: Passing and PassingOne poll the server sockets alike, and run() rereads
    // m_flow after forwarding.
    m_flow = ServerFlow::PassingOne;
}

void TcpRelay::cut()
{
    {
        std::lock_guard lock(m_mutex);
        m_cut = true;
    }
    wake();
}

void TcpRelay::wake()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
}

void TcpRelay::close_pairs()
{
    for (auto& pair : m_pairs) {
        ::close(pair.client);
        ::close(pair.server);
    }
    m_pairs.clear();
}

void TcpRelay::run()
{
    while (!m_stopping) {
        ServerFlow flow;
        {
            std::lock_guard lock(m_mutex);
            // Handled before the poll list is built, so that no descriptor closed here gets into
            // it.
            if (m_cut) {
                close_pairs();
                m_cut = false;
            }
            flow = m_flow;
        }
        std::vector<pollfd> polled { { m_wake, POLLIN, 0 }, { m_listener, POLLIN, 0 } };
        for (auto const& pair : m_pairs) {
            polled.push_back({ pair.client, POLLIN, 0 });
            // A held server is not read: what it sends waits in the kernel.
            polled.push_back({ pair.server, static_cast<short>(flow == ServerFlow::Held ? 0 : POLLIN), 0 });
        }
        if (::poll(polled.data(), polled.size(), -1) <= 0)
            continue;
        if (polled[0].revents) {
            std::uint64_t count;
            [[maybe_unused]] auto read = ::read(m_wake, &count, sizeof count);
        }
        if (polled[1].revents & POLLIN) {
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            int server = client >= 0 ? connect_to(m_target_port) : -1;
            if (server >= 0)
                m_pairs.push_back({ client, server });
            else if (client >= 0)
                ::close(client);
        }
        // A pair accepted just above has no entries in polled yet, and the second condition leaves
        // it for the next round: with one polled pair the list has 4 entries, so i = 1 asks for 5
        // < 4 and the loop ends.
        for (std::size_t i = 0; i < m_pairs.size() && 2 + 2 * i + 1 < polled.size();) {
            auto const& from_client = polled[2 + 2 * i];
            auto const& from_server = polled[2 + 2 * i + 1];
            bool alive = true;
            if (from_client.revents)
                alive = forward(m_pairs[i].client, m_pairs[i].server);
            if (alive && from_server.revents) {
                alive = forward(m_pairs[i].server, m_pairs[i].client);
                std::lock_guard lock(m_mutex);
                if (m_flow == ServerFlow::PassingOne)
                    m_flow = ServerFlow::Held;
            }
            if (!alive) {
                ::close(m_pairs[i].client);
                ::close(m_pairs[i].server);
                m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(i));
                // Dropping both entries keeps pair i at indexes 2 + 2i and 3 + 2i, so the loop
                // goes on with the same i.
                polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(2 + 2 * i), polled.begin() + static_cast<std::ptrdiff_t>(2 + 2 * i + 2));
                continue;
            }
            ++i;
        }
    }
}

}
