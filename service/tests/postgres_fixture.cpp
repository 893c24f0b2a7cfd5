/*
 * Runs a throwaway PostgreSQL server for the tests and creates databases on it. The constructor
 * runs initdb to its end in a temporary folder, then starts the server and polls it until it
 * accepts connections; the destructor stops it and deletes the folder. Both programs go through
 * spawn and write to one log, whose text ends up in the exception when a start fails.
 */
#include "postgres_fixture.h"

#include <libpq-fe.h>

#include <netinet/in.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantrel::service::testing {

namespace {

constexpr char superuser[] = "vantrel";

std::filesystem::path postgres_bin_folder()
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // clearer message below is thrown.
    for (auto const& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (std::filesystem::exists(entry.path() / "bin" / "postgres"))
            found.push_back(entry.path() / "bin");
    }
    if (found.empty())
        throw std::runtime_error("PostgreSQL server binaries not found under /usr/lib/postgresql (Debian package postgresql)");
    // Takes the last path in sorted order: of 15 and 16, it is 16.
    std::sort(found.begin(), found.end());
    return found.back();
}

struct RunAs {
    uid_t uid;
    gid_t gid;
    bool switch_user;
};

RunAs server_user()
{
    if (geteuid() != 0)
        return { geteuid(), getegid(), false };
    // Root has to hand over to another account, so spawn is told to switch; other users run the
    // server as themselves.
    auto* entry = getpwnam("postgres");
    if (!entry)
        throw std::runtime_error("running as root, but there is no postgres user to run the server as");
    return { entry->pw_uid, entry->pw_gid, true };
}

// Starts a program as the server user with its output in `log`; answers its process id.
pid_t spawn(RunAs const& user, std::vector<std::string> const& arguments, std::filesystem::path const& log)
{
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before the user switch and in append mode, so initdb and the server add to the
        // same file.
        int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (output >= 0) {
            dup2(output, 1);
            dup2(output, 2);
        }
        // The groups go first: after setuid the process may no longer change them.
        if (user.switch_user && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0))
            _exit(126);
        std::vector<char*> argv;
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit ends the child without running the exit handlers it
        // inherited from the test process.
        _exit(127);
    }
    return pid;
}

std::string file_text(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back.
std::uint16_t free_port()
{
    int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket_fd);
    return ntohs(address.sin_port);
}

void run_sql(std::string const& address, std::string const& sql)
{
    PGconn* connection = PQconnectdb(address.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    // Holds for statements that return no rows. A failed connection gives a null result, which
    // libpq reports as a fatal error, so this one check covers both.
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    // Copied now because the text belongs to the connection, which PQfinish frees.
    std::string message = PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    if (!ok)
        throw std::runtime_error("PostgreSQL: " + message);
}

}

PostgresServer::PostgresServer(Durability durability)
{
    auto bin = postgres_bin_folder();
    auto user = server_user();
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-pg-XXXXXX").string();
    // Replaces the X characters in place and creates the folder for its owner alone, which is why
    // it is handed to the postgres user below.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_folder = pattern;
    if (user.switch_user && chown(m_folder.c_str(), user.uid, user.gid) != 0)
        throw std::runtime_error("cannot hand the data folder to the postgres user");
    auto log = m_folder / "server.log";
    auto data = m_folder / "data";

    int status = 0;
    // "trust" asks for no password, so address_of can leave it out.
    pid_t init = spawn(user, { (bin / "initdb").string(), "-D", data.string(), "-A", "trust", "-U", superuser, "-E", "UTF8", "--no-sync" }, log);
    waitpid(init, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("initdb failed:\n" + file_text(log));

    m_port = free_port();
    // The socket goes into the temporary folder too, so the server needs no system folder for it.
    std::vector<std::string> arguments { (bin / "postgres").string(), "-D", data.string(), "-p", std::to_string(m_port), "-c",
        "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=" + m_folder.string(), "-c", "max_connections=200" };
    if (durability == Durability::Relaxed) {
        for (char const* setting : { "fsync=off", "synchronous_commit=off", "full_page_writes=off" }) {
            arguments.push_back("-c");
            arguments.push_back(setting);
        }
    }
    m_pid = spawn(user, arguments, log);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto admin = address_of("postgres");
    while (PQping(admin.c_str()) != PQPING_OK) {
        // Notices a server that died early instead of waiting out the 60 seconds. This call has
        // reaped the process, so its id must not be used again.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("PostgreSQL server exited:\n" + file_text(log));
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("PostgreSQL server not ready within 60 s:\n" + file_text(log));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PostgresServer::~PostgresServer()
{
    // kill with -1 would signal every process it may reach, so an unset id has to be skipped.
    if (m_pid > 0) {
        // SIGINT: the server's fast shutdown.
        kill(m_pid, SIGINT);
        int status = 0;
        // Waits for the server to end before its folder is removed.
        waitpid(m_pid, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

PostgresServer& PostgresServer::shared()
{
    static PostgresServer server(Durability::Relaxed);
    return server;
}

std::string PostgresServer::address_of(std::string const& database) const
{
    return "postgresql://" + std::string(superuser) + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

std::string PostgresServer::new_database()
{
    // The process id and a counter make the name, such as test_4242_1, which needs no quoting in
    // SQL.
    auto name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++m_databases);
    run_sql(address_of("postgres"), "CREATE DATABASE " + name);
    return address_of(name);
}

}
