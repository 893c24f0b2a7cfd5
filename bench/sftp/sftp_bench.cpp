// Throughput of our SFTP transfers per cipher, next to OpenSSH's `sftp -b` on the same server
// and files and next to a plain exec-channel read of the same file; and 1,000 small files
// uploaded as a folder next to `sftp -r`.
// A download of ours is durable (flushed to disk before it replaces the target), so it is also
// set beside `sftp -b get` followed by an fsync, and beside its limit in the same run: the
// slower of the connection's raw read and the durable write of the target disk. The machine
// may be busy: compare the ratios, which are measured within seconds of each other.
// The same downloads into a tmpfs folder take the disk out: what is left is the protocol, the
// crypto and our pipeline.
//
// Usage: sftp_bench [bytes of the large file, default 1 GiB] [small files, default 1000, 0 skips
//        them] [ciphers, comma-separated, default chacha20-poly1305@openssh.com,aes256-gcm@openssh.com]
// Runs as root (it uses the test users of the sshd fixture); build it with `scripts/build --bench`,
// run it as build/release/bench/sftp/sftp_bench. The disk under /tmp needs room for 3 such files,
// the memory for 2 more (the tmpfs).


#include "base/runtime.h"
#include "commands/sftp_commands.h"
#include "ipc/dispatcher.h"
#include "sftp/sftp_state.h"
#include "ssh/connect_and_authenticate.h"
#include "ssh/ssh_state.h"
#include "support/call_command.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vantrel;

double seconds_of(std::function<bool()> const& run)
{
    auto const start = std::chrono::steady_clock::now();
    if (!run())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time, which load on the machine hardly changes: of the threads that drive the SSH
// connections (named "ssh-connection") and of the whole process.
// Its waits (voluntary context switches) show how often the connection ran dry.
struct CpuTime {
    double connection { 0 };
    double connection_waits { 0 };
    double process { 0 };
};

CpuTime cpu_now()
{
    CpuTime now;
    for (auto const& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        double nanoseconds = 0;
        if (name != "ssh-connection" || !(std::ifstream(task.path() / "schedstat") >> nanoseconds))
            continue;
        now.connection += nanoseconds / 1e9;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                now.connection_waits += std::atof(line.c_str() + line.find(':') + 1);
        }
    }
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    now.process = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return now;
}

// Runs a transfer of ours; prints the CPU seconds it took per GiB below its row. A transfer whose
// connection ends within `run` takes the end time itself, before its thread is gone.
double measured(std::uint64_t bytes, std::function<bool(std::optional<CpuTime>& end)> const& run, std::function<void(double)> const& print)
{
    auto const before = cpu_now();
    std::optional<CpuTime> end;
    auto const seconds = seconds_of([&] { return run(end); });
    auto const after = end ? *end : cpu_now();
    print(seconds);
    if (seconds > 0) {
        double const gib = bytes / double(1ull << 30);
        std::printf("%-32s %-38s %10.2f s/GiB connection thread, %.2f s/GiB process, %.1f waits/MiB\n", "", "  CPU",
            (after.connection - before.connection) / gib, (after.process - before.process) / gib,
            (after.connection_waits - before.connection_waits) / (bytes / double(1 << 20)));
    }
    return seconds;
}

void print_row(std::string const& cipher, std::string const& what, std::uint64_t bytes, double seconds)
{
    if (seconds < 0)
        std::printf("%-32s %-38s %10s\n", cipher.c_str(), what.c_str(), "failed");
    else
        std::printf("%-32s %-38s %10.1f MB/s %8.2f s\n", cipher.c_str(), what.c_str(), bytes / seconds / 1e6, seconds);
    std::fflush(stdout);
}

std::string pattern_block()
{
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 7 + 3) % 251);
    return block;
}

void write_pattern_file(fs::path const& path, std::uint64_t size)
{
    std::string const block = pattern_block();
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
}

// The durable-write limit of the disk under `path`: the bytes written and fdatasync'ed.
bool write_durably(fs::path const& path, std::uint64_t size)
{
    static std::string const block = pattern_block();
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    bool ok = true;
    for (std::uint64_t written = 0; ok && written < size;) {
        auto const count = ::write(file, block.data(), std::min<std::uint64_t>(block.size(), size - written));
        ok = count > 0;
        written += ok ? static_cast<std::uint64_t>(count) : 0;
    }
    ok = ::fdatasync(file) == 0 && ok;
    return ::close(file) == 0 && ok;
}

bool fsync_file(fs::path const& path)
{
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    bool const ok = ::fsync(file) == 0;
    return ::close(file) == 0 && ok;
}

// A tmpfs folder inside the home folder, where our downloads may write, with room for two
// copies of the file; unmounted at the end.
class TmpfsFolder {
public:
    TmpfsFolder(fs::path path, std::uint64_t size)
        : m_path(std::move(path))
    {
        fs::create_directory(m_path);
        auto const options = "size=" + std::to_string(2 * size + (16u << 20));
        m_mounted = ::mount("vantrel-bench", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!m_mounted)
            std::perror("mount tmpfs");
    }
    TmpfsFolder(TmpfsFolder const&) = delete;
    ~TmpfsFolder()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }

    bool mounted() const { return m_mounted; }
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
    bool m_mounted { false };
};

// Ours as a multiple of the reference (both in seconds), beside the multiple it should reach.
void print_ratio(std::string const& what, double ours, double reference, double target)
{
    if (ours > 0 && reference > 0)
        std::printf("%-32s %-38s %10.2f   (target >= %.2f%s)\n", "", what.c_str(), reference / ours, target, reference / ours >= target ? "" : ", missed");
    std::fflush(stdout);
}

// The bytes of `cat path` over one exec channel: what the connection carries without SFTP.
asio::awaitable<std::uint64_t> read_over_exec(std::uint16_t port, std::string key, std::string path, std::optional<CpuTime>& end)
{
    ssh::ConnectRequest request;
    request.host = "127.0.0.1";
    request.port = port;
    request.username = testing::key_user;
    request.auth = ssh::AuthKind::PrivateKey;
    request.private_key_path = key;
    auto connection = co_await ssh::connect_and_authenticate(std::move(request));
    if (!connection)
        co_return 0;
    auto channel = co_await connection.value()->open_session_channel();
    if (!channel)
        co_return 0;
    auto started = co_await channel.value()->request_exec("cat " + path);
    if (!started || started.value() != ssh::RequestReply::Accepted)
        co_return 0;
    // A stream that stalls ends the figure instead of the bench.
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer stall(co_await asio::this_coro::executor);
    std::uint64_t received = 0;
    for (;;) {
        stall.expires_after(std::chrono::seconds(30));
        auto next = co_await (channel.value()->read() || stall.async_wait(asio::use_awaitable));
        auto const& bytes = std::get<0>(next);
        if (next.index() == 1 || !bytes || bytes.value().empty()) {
            end = cpu_now();
            co_return received;
        }
        received += bytes.value().size();
    }
}

testing::SshdOptions only_cipher(std::string const& cipher)
{
    testing::SshdOptions options;
    options.ciphers = cipher;
    return options;
}

struct Bench {
    testing::TempHome home;
    fs::path remote_folder { testing::make_temp_dir("vantrel-bench-remote") };
    fs::path key { home.home() / ".ssh" / "id_ed25519" };
    StateRegistry states;
    std::unique_ptr<ipc::Dispatcher> dispatcher;

    Bench()
    {
        testing::Sshd::shared();
        fs::create_directories(key.parent_path());
        fs::copy_file(testing::Sshd::key_file(testing::TestKey::Ed25519), key);
        ::chmod(remote_folder.c_str(), 0777);
        states.manage(std::make_shared<sftp::SftpState>());
        states.manage(std::make_shared<ssh::SshState>());
        dispatcher = std::make_unique<ipc::Dispatcher>(states);
        commands::register_sftp_commands(*dispatcher);
    }

    ~Bench()
    {
        std::error_code ignored;
        fs::remove_all(remote_folder, ignored);
    }

    bool command(std::string const& name, Json args)
    {
        auto outcome = testing::call_command(*dispatcher, name, Json { { "args", std::move(args) } }, nullptr, std::chrono::seconds(600));
        if (!outcome.resolved || !outcome.value.contains("ok")) {
            std::cerr << name << ": " << (outcome.resolved ? outcome.value.dump() : outcome.error) << "\n";
            return false;
        }
        return true;
    }

    bool connect(std::uint16_t port)
    {
        return command("sftp_connect", { { "sessionId", "bench" }, { "host", "127.0.0.1" }, { "port", port }, { "username", testing::key_user },
            { "authType", "key" }, { "privateKeyPath", key.string() } });
    }

    void disconnect()
    {
        testing::call_command(*dispatcher, "sftp_disconnect", { { "sessionId", "bench" } });
    }

    bool download(fs::path const& remote, fs::path const& local)
    {
        return command("sftp_download", { { "sessionId", "bench" }, { "remotePath", remote.string() }, { "localPath", local.string() } });
    }

    bool upload(fs::path const& local, fs::path const& remote)
    {
        return command("sftp_upload", { { "sessionId", "bench" }, { "localPath", local.string() }, { "remotePath", remote.string() } });
    }

    bool openssh(std::string const& cipher, std::uint16_t port, std::string const& batch)
    {
        auto batch_file = home.home() / "batch";
        std::ofstream(batch_file) << batch << "\n";
        auto command_line = "sftp -q -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o Ciphers=" + cipher
            + " -i " + key.string() + " -P " + std::to_string(port) + " -b " + batch_file.string() + " " + testing::key_user
            + "@127.0.0.1 > /dev/null";
        return std::system(command_line.c_str()) == 0;
    }

    std::uint64_t exec_read(std::uint16_t port, fs::path const& path, std::optional<CpuTime>& end)
    {
        return asio::co_spawn(runtime(), read_over_exec(port, key.string(), path.string(), end), asio::use_future).get();
    }
};

}

int main(int argc, char** argv)
{
    std::uint64_t const size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1ull << 30;
    int const small_files = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::vector<std::string> ciphers;
    std::stringstream cipher_list(argc > 3 ? argv[3] : "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com");
    for (std::string cipher; std::getline(cipher_list, cipher, ',');)
        ciphers.push_back(cipher);
    Bench bench;
    auto const big = bench.remote_folder / "big.bin";
    write_pattern_file(big, size);
    ::chmod(big.c_str(), 0644);
    auto const local_copy = bench.home.home() / "big.bin";
    TmpfsFolder tmpfs(bench.home.home() / "tmpfs", size);

    std::printf("SFTP transfers of %llu bytes on loopback (our figure beside OpenSSH's on the same server)\n",
        static_cast<unsigned long long>(size));
    for (auto const& cipher : ciphers) {
        testing::Sshd server(only_cipher(cipher));
        if (!bench.connect(server.port())) {
            print_row(cipher, "connect", 0, -1);
            continue;
        }
        auto const openssh_copy = bench.home.home() / "openssh.bin";
        auto const get = "get " + big.string() + " " + openssh_copy.string();
        auto const durable = seconds_of([&] { return write_durably(bench.home.home() / "durable.bin", size); });
        fs::remove(bench.home.home() / "durable.bin");
        print_row(cipher, "write, 1 MiB pieces + fdatasync", size, durable);
        std::uint64_t exec_bytes = 0;
        auto const exec_seconds = measured(size, [&](auto& end) { return (exec_bytes = bench.exec_read(server.port(), big, end)) > 0; }, [&](double seconds) {
            print_row(cipher, exec_bytes == size ? "read, exec channel (cat)" : "read, exec channel (cat), cut short", exec_bytes, seconds);
        });
        // Both must be done by a download: the slower one bounds it.
        auto const limit = exec_bytes == size && durable > 0 ? std::max(exec_seconds, durable) : -1;
        print_row(cipher, "download limit, min(read, write)", size, limit);
        fs::remove(local_copy);
        auto const ours = measured(size, [&](auto&) { return bench.download(big, local_copy); },
            [&](double seconds) { print_row(cipher, "download, ours (sftp_download)", size, seconds); });
        auto const replacing = measured(size, [&](auto&) { return bench.download(big, local_copy); },
            [&](double seconds) { print_row(cipher, "download, ours, over an existing copy", size, seconds); });
        print_row(cipher, "download, OpenSSH sftp -b get", size, seconds_of([&] { return bench.openssh(cipher, server.port(), get); }));
        fs::remove(openssh_copy);
        auto const openssh_durable = seconds_of([&] { return bench.openssh(cipher, server.port(), get) && fsync_file(openssh_copy); });
        print_row(cipher, "download, OpenSSH get + fsync", size, openssh_durable);
        print_ratio("download, ours / limit", ours, limit, 0.9);
        print_ratio("download over a file, ours / limit", replacing, limit, 0.9);
        print_ratio("download, ours / (get + fsync)", ours, openssh_durable, 1.15);
        fs::remove(openssh_copy);
        if (tmpfs.mounted()) {
            auto const ours_in_memory = measured(size, [&](auto&) { return bench.download(big, tmpfs.path() / "ours.bin"); },
                [&](double seconds) { print_row(cipher, "into tmpfs, ours (sftp_download)", size, seconds); });
            fs::remove(tmpfs.path() / "ours.bin");
            auto const get_in_memory = seconds_of([&] {
                return bench.openssh(cipher, server.port(), "get " + big.string() + " " + (tmpfs.path() / "openssh.bin").string());
            });
            print_row(cipher, "into tmpfs, OpenSSH sftp -b get", size, get_in_memory);
            fs::remove(tmpfs.path() / "openssh.bin");
            print_ratio("into tmpfs, ours / get", ours_in_memory, get_in_memory, 1.0);
        }
        auto const upload = measured(size, [&](auto&) { return bench.upload(local_copy, bench.remote_folder / "ours.bin"); },
            [&](double seconds) { print_row(cipher, "upload, ours (sftp_upload)", size, seconds); });
        fs::remove(bench.remote_folder / "ours.bin");
        auto const put = seconds_of([&] {
            return bench.openssh(cipher, server.port(), "put " + local_copy.string() + " " + (bench.remote_folder / "openssh.bin").string());
        });
        print_row(cipher, "upload, OpenSSH sftp -b put", size, put);
        print_ratio("upload, ours / put", upload, put, 1.15);
        bench.disconnect();
        fs::remove(bench.remote_folder / "openssh.bin");
    }
    if (small_files <= 0)
        return 0;

    auto const folder = bench.home.home() / "small";
    fs::create_directory(folder);
    std::string const block(4096, 's');
    for (int i = 0; i < small_files; ++i)
        std::ofstream(folder / ("file-" + std::to_string(i))) << block;
    std::string const cipher = "chacha20-poly1305@openssh.com";
    testing::Sshd server(only_cipher(cipher));
    std::uint64_t const small_bytes = std::uint64_t(small_files) * block.size();
    std::printf("\n%d files of 4 KiB uploaded as one folder\n", small_files);
    if (bench.connect(server.port())) {
        auto const ours = seconds_of([&] { return bench.upload(folder, bench.remote_folder / "small-ours"); });
        print_row(cipher, "folder upload, ours", small_bytes, ours);
        if (ours > 0)
            std::printf("%-32s %-38s %10.0f files/s\n", "", "", small_files / ours);
        bench.disconnect();
    }
    auto const openssh = seconds_of([&] {
        return bench.openssh(cipher, server.port(), "put -r " + folder.string() + " " + (bench.remote_folder / "small-openssh").string());
    });
    print_row(cipher, "folder upload, OpenSSH sftp -r", small_bytes, openssh);
    if (openssh > 0)
        std::printf("%-32s %-38s %10.0f files/s\n", "", "", small_files / openssh);
    return 0;
}
