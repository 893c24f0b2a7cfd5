/*
 * Builds the parts of the service in order of dependency and runs them on three sets of threads:
 * workers for the io_context, a pool for blocking calls and a pool for hashing. start() listens,
 * queues the room sweeper and then starts the workers; stop() undoes this and waits for all
 * threads.
 */
#include "service.h"

#include "clock.h"
#include "collab/collab_connection.h"
#include "collab/hub.h"
#include "http/api.h"
#include "http/http_server.h"
#include "mailer.h"
#include "storage/account_store.h"
#include "storage/database.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace vantrel::service {

namespace {

unsigned worker_count(unsigned wanted)
{
    // The system may report 0 cores when it cannot tell; the lower bound of 2 covers that as well.
    return wanted ? wanted : std::max(2u, std::thread::hardware_concurrency());
}

}

Service::Service(ServiceOptions options, Clock& clock)
    : m_options(std::move(options))
    , m_clock(clock)
    , m_database(Database::open(m_options.database))
    // A blocking thread per database connection, and a few for the password checks of sign-ins.
    , m_blocking(std::make_unique<boost::asio::thread_pool>(m_database->connection_count() + 4))
    , m_hashing(std::make_unique<boost::asio::thread_pool>(std::max(1u, m_options.limits.password_hashing_threads)))
{
    m_mailer = std::make_unique<Mailer>(m_options.outbox, m_clock);
    m_store = std::make_unique<AccountStore>(*m_database, *m_mailer);
    m_hub = std::make_unique<Hub>(m_clock, m_options.limits);
    m_api = std::make_unique<ApiContext>(*m_store, *m_hub, m_clock, *m_blocking, *m_hashing, m_options.limits);
    m_collab = std::make_unique<CollabContext>(CollabContext { *m_hub, *m_store, m_clock, *m_blocking, m_options.limits });
    m_server = std::make_unique<HttpServer>(m_io, *m_api, *m_collab, m_options.prefix, m_options.limits, m_options.log_requests);
}

Service::~Service()
{
    stop();
}

std::uint16_t Service::start()
{
    // Binding comes before any thread exists, so a port that is taken throws with nothing to join.
    // It also queues the accept loop, which gives run() work; without work the workers would
    // return at once.
    auto port = m_server->listen(m_options.host, m_options.port);
    sweep_rooms_periodically();
    for (unsigned i = 0; i < worker_count(m_options.threads); ++i)
        m_threads.emplace_back([this] { m_io.run(); });
    return port;
}

void Service::sweep_rooms_periodically()
{
    boost::asio::co_spawn(
        m_io,
        [this]() -> boost::asio::awaitable<void> {
            boost::asio::steady_timer timer(m_io);
            for (;;) {
                timer.expires_after(m_options.limits.room_sweep_interval);
                co_await timer.async_wait(boost::asio::use_awaitable);
                m_hub->end_expired_rooms();
            }
        },
        boost::asio::detached);
}

void Service::run_until_signalled()
{
    // A separate context lets the calling thread wait here without serving requests. One signal
    // completes the only handler, and run() returns for lack of work.
    boost::asio::io_context signals_io;
    boost::asio::signal_set signals(signals_io, SIGINT, SIGTERM);
    signals.async_wait([](boost::system::error_code, int) { });
    signals_io.run();
}

void Service::stop()
{
    // Lets the destructor follow an explicit stop(). The flag is a plain bool and the workers are
    // joined below, so stop() must not run on a worker or on two threads at once.
    if (m_stopped)
        return;
    m_stopped = true;
    m_server->stop();
    // Makes the workers return without finishing pending coroutines.
    m_io.stop();
    for (auto& thread : m_threads)
        thread.join();
    // Tasks already given to the pools run to their end here, while the store and the database
    // they use still exist.
    m_hashing->join();
    m_blocking->join();
}

}
