/*
 * Runs a private OpenSSH server on a loopback port for as long as a BenchServer object lives. The
 * constructor picks a port, writes a host key and configuration into a temporary folder, spawns
 * sshd and returns only once the port answers with an SSH banner. The destructor stops the process
 * and then deletes the folder.
 */
#include "bench_server.h"

#include "support/temp_home.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vantrel::bench {

namespace {

// Binds to port 0 so that the kernel picks a port, reads it back with getsockname and closes the
// socket so that sshd can bind it.
std::uint16_t free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Checks for the SSH greeting, not just an open port. A refused connection or fewer than 8 bytes
// gives false, and the caller tries again.
bool banner_readable(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ready = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char banner[8] {};
        ready = ::read(fd, banner, sizeof banner) == sizeof banner && std::string(banner, 8) == "SSH-2.0-";
    }
    ::close(fd);
    return ready;
}

}

// The cipher goes unchanged into the Ciphers line. authorized_keys is a folder with one file per
// login name: user alice is looked up in authorized_keys/alice.
BenchServer::BenchServer(std::string const& cipher, std::filesystem::path const& authorized_keys)
    : m_folder(testing::make_temp_dir("vantrel-bench-sshd"))
    , m_port(free_port())
{
    auto host_key = m_folder / "host_key";
    if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + host_key.string()).c_str()) != 0)
        throw std::runtime_error("ssh-keygen failed");
    auto config = m_folder / "sshd_config";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // sshd reads it.
    std::ofstream(config) << "ListenAddress 127.0.0.1\n"
                          << "Port " << m_port << "\n"
                          << "HostKey " << host_key.string() << "\n"
                          << "PidFile " << (m_folder / "sshd.pid").string() << "\n"
                          << "AuthorizedKeysFile " << authorized_keys.string() << "/%u\n"
                          << "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                          << "PubkeyAuthentication yes\n"
                          << "Ciphers " << cipher << "\n"
                          << "Subsystem sftp /usr/lib/openssh/sftp-server\n";
    ::mkdir("/run/sshd", 0755);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server keeps none of the bench's output open: a pipe reading it ends with the bench.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (m_folder / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string const program = "/usr/sbin/sshd";
    std::string const config_path = config.string();
    // -D keeps sshd in the foreground, so m_pid stays the server that the destructor signals. -e
    // sends its log to stderr, redirected above to sshd.log.
    char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>("-D"), const_cast<char*>("-e"), const_cast<char*>("-f"),
        const_cast<char*>(config_path.c_str()), nullptr };
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        throw std::runtime_error("sshd did not start");
    posix_spawn_file_actions_destroy(&actions);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!banner_readable(m_port)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("sshd did not answer; see " + (m_folder / "sshd.log").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Waits for the process to exit before deleting the folder that holds its log and pid file.
BenchServer::~BenchServer()
{
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    // With an error code, remove_all reports a failed deletion there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

}
