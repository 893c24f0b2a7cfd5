/*
 * Gives the updater tests real minisign keys and a real HTTPS server by running external programs
 * and talking to them through files. spawn starts a child with its output appended to a log;
 * run_program waits for it to end, while HttpsServer keeps its child running until the destructor.
 * The server process reports its port and the requested paths in files of the state folder, and
 * release_held signals back the same way. When a program fails, the log's text goes into the
 * exception.
 */
#include "updater/release_fixture.h"

#include "base/base64.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vantrel::testing {

namespace {

// Needs at least one element in argv. The pointers given to the child borrow from argv's strings,
// which outlive the call.
pid_t spawn(std::vector<std::string> const& argv, std::filesystem::path const& log)
{
    std::vector<char*> arguments;
    for (auto const& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order added, so standard output already points at the log when it is
    // copied to standard error.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    int const error = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// The server script lies beside these sources; the build names their folder.
std::filesystem::path server_script()
{
    return std::filesystem::path(VANTREL_UPDATER_TEST_DIR) / "https_server.py";
}

}

int run_program(std::vector<std::string> const& argv, std::filesystem::path const& log)
{
    pid_t pid = spawn(argv, log);
    int status = 0;
    // A signal can interrupt the wait before the child ends, so it is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // Death by a signal is reported as a shell does: SIGKILL, number 9, gives 137, which keeps it
    // apart from success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_file(std::filesystem::path const& path)
{
    // A file that cannot be opened reads as empty, so requests() gives an empty list before the
    // log exists.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(std::filesystem::path const& path, std::string_view bytes)
{
    // The temporary stream is closed at the end of this statement, so another process can read the
    // bytes once the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

MinisignKey::MinisignKey(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    std::filesystem::create_directories(m_folder);
    auto log = m_folder / "minisign.log";
    if (run_program({ "minisign", "-G", "-W", "-p", (m_folder / "key.pub").string(), "-s", secret_key_file().string() }, log) != 0)
        throw std::runtime_error("minisign could not make a key: " + read_file(log));
}

std::string MinisignKey::public_key_file() const
{
    return read_file(m_folder / "key.pub");
}

std::string MinisignKey::public_key_base64() const
{
    return base64_encode(public_key_file());
}

std::string MinisignKey::sign(std::filesystem::path const& file, std::string const& trusted_comment, SignatureForm form) const
{
    // Each call uses this same path, so the text is returned and not the path.
    auto const signature = m_folder / "last.minisig";
    std::vector<std::string> argv { "minisign", "-S", "-s", secret_key_file().string(), "-m", file.string(), "-x", signature.string(), "-t", trusted_comment };
    if (form == SignatureForm::Legacy)
        argv.push_back("-l");
    auto log = m_folder / "minisign.log";
    if (run_program(argv, log) != 0)
        throw std::runtime_error("minisign could not sign: " + read_file(log));
    return read_file(signature);
}

HttpsServer::HttpsServer(std::filesystem::path folder)
    : m_served(folder / "served")
    , m_state(folder / "state")
{
    std::filesystem::create_directories(m_served);
    std::filesystem::create_directories(m_state);
    auto log = m_state / "server.log";
    int const made = run_program({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                     "-keyout", (m_state / "key.pem").string(), "-out", ca_file().string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                                     "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE" },
        log);
    if (made != 0)
        throw std::runtime_error("openssl could not make a certificate: " + read_file(log));
    // Debian's own Python: a version manager's shim on PATH would stand between us and the server.
    m_pid = spawn({ "/usr/bin/python3", server_script().string(), m_served.string(), m_state.string(), ca_file().string(), (m_state / "key.pem").string() }, log);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The port file marks the server as ready. waitpid with WNOHANG gives 0 while the child runs
    // and its pid once it has exited, so an early exit ends the wait before the 20 seconds are up.
    while (!std::filesystem::exists(m_state / "port")) {
        if (std::chrono::steady_clock::now() > deadline || ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            throw std::runtime_error("the HTTPS server did not start: " + read_file(log));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_port = std::stoi(read_file(m_state / "port"));
}

HttpsServer::~HttpsServer()
{
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

std::string HttpsServer::url(std::string_view path) const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<std::string> HttpsServer::requests() const
{
    std::vector<std::string> paths;
    std::istringstream lines(read_file(m_state / "requests.log"));
    for (std::string line; std::getline(lines, line);)
        paths.push_back(line);
    return paths;
}

bool HttpsServer::wait_for_requests(std::size_t count) const
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (requests().size() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void HttpsServer::release_held() const
{
    // The empty file itself is the signal, and nothing here deletes it afterwards.
    write_file(m_state / "release", "");
}

}
