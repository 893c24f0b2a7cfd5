// Connections the service holds for its clients: per address, and within its descriptors.

#include "service_fixture.h"
#include "test_clients.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <stdexcept>
#include <vector>

using namespace vantrel::service;
using namespace vantrel::service::testing;
using nlohmann::json;

namespace {

// An upper bound for waits that should end much sooner; only a failing test uses it up.
constexpr auto patience = std::chrono::seconds(20);

// "connection: close" has the service end the connection after its reply, which is what
// read_until_closed waits for.
std::string const not_found_request = "GET /api/nothing HTTP/1.1\r\nhost: 127.0.0.1\r\nconnection: close\r\n\r\n";

TEST(ConnectionLimits, ANewConnectionPastItsAddressLimitTakesTheLongestIdleOnesPlace)
{
    auto limits = test_limits();
    limits.connections_per_address = 3;
    TestService service(DatabaseKind::Sqlite, limits);
    std::vector<std::unique_ptr<HeldConnection>> idle;
    for (int i = 0; i < 3; ++i)
        idle.push_back(std::make_unique<HeldConnection>(service.port()));

    // The fourth connection against a limit of three. It must be served, and idle[0], opened
    // first, must make room.
    HttpClient newcomer(service.port());
    EXPECT_EQ(newcomer.request("GET", "/api/nothing").status, 404u);
    EXPECT_TRUE(idle[0]->closed_by_service(patience));
    // A wait of zero is enough: the newcomer has been answered and idle[0] is gone, so the choice
    // has already been made.
    EXPECT_FALSE(idle[1]->closed_by_service(std::chrono::milliseconds(0)));
    EXPECT_FALSE(idle[2]->closed_by_service(std::chrono::milliseconds(0)));
}

TEST(ConnectionLimits, ANewConnectionPastItsAddressLimitIsRefusedWhenNoneIsIdle)
{
    auto limits = test_limits();
    limits.connections_per_address = 3;
    TestService service(DatabaseKind::Sqlite, limits);
    // Registers from an address of its own, so that this connection takes none of the three places
    // the sockets are to fill.
    auto token = register_user(HttpClient(service.port(), "/account-api", "127.0.0.9"), "wes@example.com", "wes")["token"].get<std::string>();
    // Signed-in collaboration sockets are never idle.
    std::vector<std::unique_ptr<WsClient>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<WsClient>(service.port()));
        sockets.back()->authenticate(token);
    }

    // All three places are held by sockets that may not be closed, so this connection has to go.
    HeldConnection refused(service.port());
    refused.send(not_found_request);
    auto reply = refused.read_until_closed(patience);
    ASSERT_TRUE(reply);
    // Closed without a single byte, not answered with an error status.
    EXPECT_EQ(*reply, "");
    // The limit counts by address: another one is still served while the first is full.
    EXPECT_EQ(HttpClient(service.port(), "/account-api", "127.0.0.2").request("GET", "/api/nothing").status, 404u);

    sockets.pop_back();
    // The closed socket leaves the table once the service has seen it go.
    auto deadline = std::chrono::steady_clock::now() + patience;
    std::optional<std::string> answer;
    // Each round needs a new connection, because a refused one is closed for good. An empty answer
    // means the place was not free yet.
    while (std::chrono::steady_clock::now() < deadline) {
        HeldConnection again(service.port());
        again.send(not_found_request);
        answer = again.read_until_closed(patience);
        if (answer && !answer->empty())
            break;
    }
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 404")) << *answer;
}

// The real executable with few descriptors. Its log is read on a thread of its own (a full pipe
// would stop the service), where the line with its port shows up first.
class LimitedProcess {
public:
    // Starts the service and returns once its port is known. Throws when the log ends without one,
    // as it does when the program cannot be run or stops early.
    explicit LimitedProcess(rlim_t descriptors)
    {
        m_folder = std::filesystem::temp_directory_path() / ("vantrel-limited-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        int output[2];
        // Both ends close at exec, so the service starts without stray descriptors. The copy that
        // dup2 makes on stderr does not inherit the flag and stays open for the log.
        if (pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        // The paths are built before the fork, which leaves the child only simple system calls to
        // make before exec.
        auto database = (m_folder / "account.db").string();
        auto outbox = (m_folder / "outbox.jsonl").string();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(output[1], STDERR_FILENO);
            // Soft and hard limit are the same, so the service cannot raise its own.
            rlimit limit { descriptors, descriptors };
            setrlimit(RLIMIT_NOFILE, &limit);
            // Port 0 lets the system choose a free port; read_log learns which one from the log.
            execl(VANTREL_ACCOUNT_SERVICE, VANTREL_ACCOUNT_SERVICE, "--listen", "127.0.0.1:0", "--database", database.c_str(), "--outbox",
                outbox.c_str(), "--threads", "2", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
        // While this process kept a write end open, read would never report the end of the log.
        close(output[1]);
        m_reader = std::thread([this, fd = output[0]] { read_log(fd); });
        std::unique_lock lock(m_mutex);
        // Waits for either outcome; waiting for the port alone would hang if the service died
        // first.
        m_changed.wait(lock, [&] { return m_port != 0 || m_log_ended; });
        if (m_port == 0)
            throw std::runtime_error("the service did not start: " + m_log);
    }

    ~LimitedProcess()
    {
        // The order matters: the reader finishes when the service's end of the pipe closes, so the
        // process is stopped and reaped before the join.
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_reader.join();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Needs no lock: m_port is set once, before the constructor returns, and does not change after
    // that.
    std::uint16_t port() const { return m_port; }

private:
    // Runs on m_reader until the pipe ends, and goes on draining it after the port is found.
    // m_mutex guards the log, the port and the end flag, which the constructor waits on.
    void read_log(int fd)
    {
        static std::regex const listening("listening on port ([0-9]+)");
        char chunk[4096];
        ssize_t count = 0;
        while ((count = read(fd, chunk, sizeof chunk)) > 0) {
            std::lock_guard lock(m_mutex);
            m_log.append(chunk, static_cast<std::size_t>(count));
            std::smatch match;
            if (m_port == 0 && std::regex_search(m_log, match, listening)) {
                m_port = static_cast<std::uint16_t>(std::stoi(match[1]));
                m_changed.notify_all();
            }
        }
        close(fd);
        std::lock_guard lock(m_mutex);
        // Wakes a constructor still waiting for a port that will not come.
        m_log_ended = true;
        m_changed.notify_all();
    }

    std::filesystem::path m_folder;
    pid_t m_pid { -1 };
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_log;
    bool m_log_ended { false };
    std::uint16_t m_port { 0 };
};

TEST(ConnectionLimits, AServiceOutOfDescriptorsClosesIdleConnectionsAndAnswersOn)
{
    LimitedProcess service(128);
    // Far more idle connections than the service has descriptors for, from many addresses.
    std::vector<std::unique_ptr<HeldConnection>> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(std::make_unique<HeldConnection>(service.port(), "127.0.2." + std::to_string(i % 250 + 1)));

    // 128 descriptors cannot hold 300 connections and this one as well, so a 404 here shows that
    // the service made room and kept answering.
    HeldConnection latecomer(service.port());
    latecomer.send(not_found_request);
    auto answer = latecomer.read_until_closed(patience);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 404")) << *answer;
}

}
