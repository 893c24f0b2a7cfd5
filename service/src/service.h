#pragma once

#include "options.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace vantrel::service {

class AccountStore;
class Clock;
class Database;
class HttpServer;
class Hub;
class Mailer;
struct ApiContext;
struct CollabContext;

// The whole service in one object: database, mail, hub, HTTP server and their threads. The
// executable runs one; tests and the benchmark run theirs in-process.
class Service {
public:
    // Opens the database and brings its schema up to date; throws when that fails.
    Service(ServiceOptions options, Clock& clock);
    ~Service();

    // Listens and starts the worker threads; answers the bound port.
    std::uint16_t start();
    void stop();
    // Blocks until SIGINT or SIGTERM.
    void run_until_signalled();

    Database& database() { return *m_database; }

private:
    void sweep_rooms_periodically();

    ServiceOptions m_options;
    Clock& m_clock;
    boost::asio::io_context m_io;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<boost::asio::thread_pool> m_blocking;
    std::unique_ptr<boost::asio::thread_pool> m_hashing;
    std::unique_ptr<Mailer> m_mailer;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<Hub> m_hub;
    std::unique_ptr<ApiContext> m_api;
    std::unique_ptr<CollabContext> m_collab;
    std::unique_ptr<HttpServer> m_server;
    std::vector<std::thread> m_threads;
    bool m_stopped { false };
};

}
