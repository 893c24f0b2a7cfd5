/*
 * Runs the real account service as a child process for the tests. Construction starts it in a
 * temporary folder that holds its database, outbox and log, then polls the log until the service
 * names its port. The mailed codes are read back from the outbox file, and destruction stops the
 * child before deleting the folder.
 */
#include "service_process.h"

#include "base/json.h"
#include "support/temp_home.h"

#include <fstream>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace vantrel::testing {

namespace {

std::filesystem::path service_binary()
{
    char const* build = std::getenv("VANTREL_BUILD_DIR");
    if (!build)
        throw std::runtime_error("VANTREL_BUILD_DIR is not set");
    return std::filesystem::path(build) / "service" / "vantrel-account-service";
}

}

ServiceProcess::ServiceProcess()
    : m_folder(make_temp_dir("vantrel-account-service-"))
{
    auto const log_path = m_folder / "service.log";
    // Port 0 lets the system pick a free port, which is why the real one has to be read from the
    // log.
    std::vector<std::string> arguments { service_binary().string(), "--listen", "127.0.0.1:0", "--database", (m_folder / "account.db").string(),
        "--outbox", (m_folder / "outbox.jsonl").string(), "--threads", "2" };
    std::vector<char*> argv;
    // These pointers refer into arguments, which must stay unchanged until the spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int const spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    // Ready when it names its port: "vantrel-account-service: listening on port N, ...".
    constexpr std::string_view marker = "listening on port ";
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        std::ifstream file(log_path);
        std::string log((std::istreambuf_iterator<char>(file)), {});
        // The comma shows that the number is complete; a half-written line could otherwise turn
        // 43125 into 43.
        if (auto at = log.find(marker); at != std::string::npos && log.find(',', at) != std::string::npos) {
            m_port = static_cast<std::uint16_t>(std::stoi(log.substr(at + marker.size())));
            return;
        }
        // With WNOHANG this returns 0 while the child runs. Once it has ended, the call also reaps
        // it, so no second wait may follow.
        bool const ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        if (ended || std::chrono::steady_clock::now() > deadline) {
            // The destructor does not run when a constructor throws, so the child is stopped here.
            if (!ended) {
                kill(m_pid, SIGTERM);
                waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
            throw std::runtime_error("the account service did not start: " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ServiceProcess::~ServiceProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string ServiceProcess::last_code_for(std::string const& email) const
{
    std::ifstream outbox(m_folder / "outbox.jsonl");
    std::string line;
    std::string code;
    while (std::getline(outbox, line)) {
        auto mail = Json::parse(line);
        if (mail["to"] != email)
            continue;
        auto body = mail["body"].get<std::string>();
        // Takes six characters from the first digit on, so the body must hold no digit before the
        // code. Later mails overwrite earlier ones.
        code = body.substr(body.find_first_of("0123456789"), 6);
    }
    return code;
}

}
