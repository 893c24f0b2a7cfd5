#pragma once

// A loopback relay in front of a server port, for tests that need the network between client
// and server to misbehave at a chosen moment: it passes bytes both ways until told to hold back
// what the server sends (as a server that has gone silent) or to cut every connection.
//
//     TcpRelay relay(sshd.port());
//     ... connect to 127.0.0.1:relay.port() ...
//     relay.hold_server_after_next();   // the next reply passes, later ones wait
//     relay.cut();                      // both sides see the connection end

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::testing {

class TcpRelay {
public:
    explicit TcpRelay(std::uint16_t target_port);
    ~TcpRelay();
    TcpRelay(TcpRelay const&) = delete;
    TcpRelay& operator=(TcpRelay const&) = delete;

    std::uint16_t port() const { return m_port; }

    // Lets one more read's worth of the server's bytes through, then passes nothing more from
    // the server; the client's bytes still reach it.
    void hold_server_after_next();
    // Closes both sides of every relayed connection.
    void cut();

private:
    enum class ServerFlow { Passing, PassingOne, Held };
    struct Pair {
        int client { -1 };
        int server { -1 };
    };

    void run();
    void close_pairs();
    void wake();

    std::uint16_t m_target_port;
    std::uint16_t m_port { 0 };
    int m_listener { -1 };
    int m_wake { -1 };
    std::mutex m_mutex;
    ServerFlow m_flow { ServerFlow::Passing };
    bool m_cut { false };
    std::atomic<bool> m_stopping { false };
    std::vector<Pair> m_pairs;
    std::thread m_thread;
};

}
