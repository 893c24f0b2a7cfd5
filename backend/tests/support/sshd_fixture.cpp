/*
 * Starts a real sshd for tests and controls its processes by signals. Setting up runs in a fixed
 * order: users and test keys, then host keys, a port, the configuration that names the port, and
 * the launch, which returns once the SSH banner can be read. Users and test keys are prepared once
 * per process and shared by its servers, while each server has its own folder, port and log.
 * Stopping, freezing and thawing find the connections' processes through /proc, by following
 * parent pids down from the listener. A separate listener that never answers serves tests of
 * silent hosts.
 */
#include "support/sshd_fixture.h"

#include "support/temp_home.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program; launch() passes the test's environment on through
// it.
extern char** environ;

namespace vantrel::testing {

namespace {

namespace fs = std::filesystem;

// The command goes through the shell, so variable text must pass through quoted() first. Any
// status but zero throws.
void run(std::string const& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("sshd fixture: failed: " + command);
}

// Inside single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(std::string const& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An existing user is kept, but its password is set again on each call. Without a password the
// hash becomes "*", which no password matches, while key logins still work.
void ensure_user(char const* name, char const* password)
{
    if (!getpwnam(name))
        run(std::string("useradd -m -s /bin/bash ") + name);
    if (password)
        run(std::string("echo ") + quoted(std::string(name) + ":" + password) + " | chpasswd");
    else
        run(std::string("usermod -p '*' ") + name);
}

// Owns the folder with the generated key pairs; the folder goes when the process ends, as the one
// instance is static.
struct TestKeys {
    fs::path folder;
    std::map<TestKey, fs::path> files;

    TestKeys()
        : folder(make_temp_dir("vantrel-sshd-keys"))
    {
        auto make = [this](TestKey key, std::string const& name, std::string const& options) {
            auto file = folder / name;
            run("ssh-keygen -q " + options + " -C vantrel-test -f " + quoted(file.string()));
            files[key] = file;
        };
        std::string const secret = quoted(test_key_passphrase);
        make(TestKey::Ed25519, "id_ed25519", "-t ed25519 -N ''");
        make(TestKey::Ed25519Encrypted, "id_ed25519_encrypted", "-t ed25519 -N " + secret);
        make(TestKey::Rsa, "id_rsa", "-t rsa -b 2048 -N ''");
        make(TestKey::RsaEncryptedPem, "id_rsa_encrypted_pem", "-t rsa -b 2048 -m PEM -N " + secret);
    }

    ~TestKeys()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Joins the public halves. ssh-keygen ends each .pub file with a newline, so every key gets
    // its own line.
    std::string authorized_keys() const
    {
        std::string all;
        for (auto const& [key, file] : files) {
            std::ifstream in(file.string() + ".pub");
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }
};

TestKeys& test_keys()
{
    static TestKeys keys;
    return keys;
}

void prepare_machine()
{
    static std::once_flag once;
    // If a step throws, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        // Test binaries run side by side: one at a time changes the user database.
        int lock = ::open("/tmp/vantrel-sshd-users.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        // call_once covers only this process; the file lock makes other test binaries wait here
        // until the descriptor is closed.
        flock(lock, LOCK_EX);
        // sshd needs this directory for its privilege separation and refuses to start without it.
        run("install -d -m 0755 /run/sshd");
        ensure_user(password_user, user_password);
        ensure_user(key_user, nullptr);
        ::close(lock);
    });
}

// Binding to port 0 lets the kernel pick a free port, which getsockname() then reads back. The
// socket never listens and is closed before returning, so that sshd can bind the port itself.
std::uint16_t free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("sshd fixture: no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool banner_reads(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ready = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // A server that accepts but stays silent costs at most two seconds per try.
        timeval limit { 2, 0 };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char banner[8] = {};
        // MSG_WAITALL gathers the 8 bytes of "SSH-2.0-" even when they arrive in pieces. A
        // connection that closes early yields fewer and counts as not ready.
        ready = ::recv(fd, banner, sizeof banner, MSG_WAITALL) == 8 && std::string(banner, 8) == "SSH-2.0-";
    }
    ::close(fd);
    return ready;
}

// Every process whose parent chain leads to `root`.
std::vector<pid_t> descendants(pid_t root)
{
    std::map<pid_t, pid_t> parent;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        // Only the entries of /proc that are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The name in parentheses may itself hold spaces or parentheses, so the last one is the
        // end. From "42 (a) b) S 7" the text after it is "S 7": state S, parent 7. A process that
        // ended meanwhile gives no text and is skipped.
        auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t ppid;
        if (rest >> state >> ppid)
            parent[std::stoi(name)] = ppid;
    }
    std::vector<pid_t> found;
    std::set<pid_t> family { root };
    // The map is ordered by pid, and a child can have a lower pid than its parent, so one pass is
    // not enough. With root 100, 300 under 100 and 50 under 300, the first pass finds 300, the
    // second 50, and the third adds nothing and ends the loop. The root itself is not in the
    // result.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto const& [pid, ppid] : parent) {
            if (family.contains(ppid) && !family.contains(pid)) {
                family.insert(pid);
                found.push_back(pid);
                grew = true;
            }
        }
    }
    return found;
}

}

Sshd::Sshd(SshdOptions options)
    : m_options(std::move(options))
    , m_folder(make_temp_dir("vantrel-sshd"))
    , m_log(m_folder / "sshd.log")
{
    prepare_machine();
    // sshd reads the authorised keys as the user.
    fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    fs::create_directories(m_folder / "authorized_keys");
    auto const keys = test_keys().authorized_keys();
    for (char const* user : { password_user, key_user })
        std::ofstream(m_folder / "authorized_keys" / user) << keys;
    make_host_keys();
    // Chosen before write_config(), which puts it in the file, and kept for later restarts.
    m_port = free_port();
    write_config();
    launch();
}

Sshd::~Sshd()
{
    // Must come before stop(): a stopped process does not act on SIGTERM until it is continued,
    // and stop() waits for the listener to end.
    thaw();
    stop();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

// The server is started by the first call and stopped when the process exits.
Sshd& Sshd::shared()
{
    static Sshd server;
    return server;
}

fs::path Sshd::key_file(TestKey key)
{
    // Also creates the users, so a key can be asked for before any server exists.
    prepare_machine();
    return test_keys().files.at(key);
}

void Sshd::make_host_keys() const
{
    for (char const* type : { "ed25519", "ecdsa" }) {
        auto file = m_folder / (std::string("ssh_host_") + type + "_key");
        // ssh-keygen asks before it overwrites a file, so old keys go first. On the first start
        // there is nothing to remove, which is no error.
        fs::remove(file);
        fs::remove(file.string() + ".pub");
        run("ssh-keygen -q -t " + std::string(type) + " -N '' -f " + quoted(file.string()));
    }
}

void Sshd::write_config() const
{
    std::ifstream shared(VANTREL_SSHD_CONFIG_TEMPLATE);
    std::ostringstream text;
    text << shared.rdbuf();
    // Catches a template that cannot be opened as well as an empty one.
    if (!shared || text.str().empty())
        throw std::runtime_error(std::string("sshd fixture: cannot read ") + VANTREL_SSHD_CONFIG_TEMPLATE);
    std::map<std::string, std::string> const fields {
        { "@PORT@", std::to_string(m_port) },
        { "@FOLDER@", m_folder.string() },
        { "@MAX_SESSIONS@", std::to_string(m_options.max_sessions) },
        { "@SFTP_SERVER@", m_options.sftp_server },
    };
    std::string filled = text.str();
    for (auto const& [name, value] : fields) {
        // The search goes on behind the inserted value, so inserted text is not scanned again for
        // the same field. Replacing @PORT@ by 40123 continues 5 characters further on.
        for (auto at = filled.find(name); at != std::string::npos; at = filled.find(name, at + value.size()))
            filled.replace(at, name.size(), value);
    }
    std::ofstream config(m_folder / "sshd_config");
    config << filled;
    // An empty option writes no line, which leaves the template's setting or sshd's default in
    // force.
    if (!m_options.pubkey_accepted_algorithms.empty())
        config << "PubkeyAcceptedAlgorithms " << m_options.pubkey_accepted_algorithms << "\n";
    if (!m_options.authentication_methods.empty())
        config << "AuthenticationMethods " << m_options.authentication_methods << "\n";
    if (!m_options.ciphers.empty())
        config << "Ciphers " << m_options.ciphers << "\n";
    if (!m_options.log_level.empty())
        config << "LogLevel " << m_options.log_level << "\n";
}

void Sshd::launch()
{
    auto const config = (m_folder / "sshd_config").string();
    // The test mode checks the configuration and keys first, so a bad option throws at once with
    // the command in the message.
    run("/usr/sbin/sshd -t -f " + quoted(config));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // With -e sshd logs to stderr. Appending keeps the earlier log when replace_host_keys() starts
    // the server again.
    posix_spawn_file_actions_addopen(&actions, 2, m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // -D keeps sshd in the foreground, so m_pid is the listener itself and not a parent that exits
    // at once.
    std::vector<std::string> arguments { "/usr/sbin/sshd", "-D", "-e", "-f", config };
    std::vector<char*> argv;
    // argv points into these strings, so `arguments` must stay unchanged until the spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, "/usr/sbin/sshd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("sshd fixture: cannot start sshd");
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!banner_reads(m_port)) {
        // waitpid() answers 0 while sshd runs and its pid once it has ended, so a server that dies
        // early fails here without using up the ten seconds.
        if (std::chrono::steady_clock::now() > limit || waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            throw std::runtime_error("sshd fixture: sshd did not come up; see " + m_log.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Sshd::stop()
{
    if (m_pid <= 0)
        return;
    // Connections' processes outlive the listener; end them too.
    auto family = descendants(m_pid);
    ::kill(m_pid, SIGTERM);
    // The list was made before the listener was signalled: once that ends, its children get
    // another parent and can no longer be found from m_pid.
    for (pid_t pid : family)
        ::kill(pid, SIGTERM);
    // Only the listener is this process's own child, so it alone is reaped here.
    waitpid(m_pid, nullptr, 0);
    // Makes a second stop() do nothing, as when the destructor follows an earlier stop.
    m_pid = -1;
}

void Sshd::replace_host_keys()
{
    // The old listener must be gone before the launch, since the new one binds the same port. The
    // configuration is reused as written.
    stop();
    make_host_keys();
    launch();
}

void Sshd::freeze()
{
    ::kill(m_pid, SIGSTOP);
    // The listener is already stopped, so it cannot fork another connection while the list is
    // made.
    for (pid_t pid : descendants(m_pid))
        ::kill(pid, SIGSTOP);
}

void Sshd::thaw()
{
    // Done even when no server runs, because these processes may have outlived it. The exchange
    // empties the list, so a pid is not signalled again by a later call.
    for (pid_t pid : std::exchange(m_stopped_programs, {}))
        ::kill(pid, SIGCONT);
    if (m_pid <= 0)
        return;
    // Connections go on first and the listener last, the reverse of freeze().
    for (pid_t pid : descendants(m_pid))
        ::kill(pid, SIGCONT);
    ::kill(m_pid, SIGCONT);
}

void Sshd::signal_program(std::string const& program, int signal)
{
    // A stopped process whose connection ended belongs to init: only its pid still reaches it.
    if (signal == SIGCONT) {
        for (pid_t pid : std::exchange(m_stopped_programs, {}))
            ::kill(pid, SIGCONT);
    }
    for (pid_t pid : descendants(m_pid)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        // The kernel cuts this name to 15 characters. "sftp-server" has 11 and fits; a longer
        // program name would never match.
        if (std::getline(comm, name) && name == program) {
            ::kill(pid, signal);
            // Remembered by pid, since the process drops out of descendants() once its parent is
            // gone.
            if (signal == SIGSTOP)
                m_stopped_programs.push_back(pid);
        }
    }
}

// Close-on-exec keeps the socket out of programs that tests start, so closing it here really ends
// the listener.
SilentListener::SilentListener()
    : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Never accepted: the kernel completes the handshake, and nothing is ever sent.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 16) != 0
        || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("silent listener: cannot listen");
    // Port 0 was bound, so the number the kernel chose is known only after getsockname().
    m_port = ntohs(address.sin_port);
}

SilentListener::~SilentListener()
{
    ::close(m_fd);
}

}
