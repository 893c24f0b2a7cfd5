/*
 * Starts the SFTP peers and connects clients to them. Both start functions spawn a process and
 * pass its stream to start_client, which wraps it in a recording stream when a log is given and
 * then runs the client's start to its end. The log is shared between the test and that stream, so
 * its methods lock. In a root run the test folders are handed to the unprivileged user that
 * sftp-server runs as.
 */
#include "sftp_peers.h"

#include "process_stream.h"
#include "run_task.h"
#include "sftp/packet_assembler.h"
#include "sftp/sftp_message.h"
#include "support/temp_home.h"

#include <unistd.h>

#include <cstdlib>

#include <stdexcept>

namespace vantrel::testing {

namespace {

constexpr uid_t nobody = 65534;

// Passes everything through and notes each request on its way out.
class RecordingStream : public sftp::ByteStream {
public:
    RecordingStream(std::unique_ptr<sftp::ByteStream> inner, std::shared_ptr<RequestLog> log)
        : m_inner(std::move(inner))
        , m_log(std::move(log))
    {
    }

    asio::awaitable<Result<Unit>> write(std::string bytes) override
    {
        // The messages are noted before the bytes go to the inner stream, so a request is in the
        // log by the time the peer can answer it. A test that has its reply can rely on the entry.
        std::vector<std::string> messages;
        // Only a log: the inner peer itself answers bytes that are no packet.
        static_cast<void>(m_assembler.feed(bytes, messages));
        for (auto const& bytes_of_message : messages) {
            sftp::Message message { bytes_of_message };
            auto fields = message.fields();
            auto first = fields.string();
            // A message without a readable string field is logged with an empty one instead of
            // being left out, so count() still sees it.
            m_log->add({ message.type(), first ? std::string(*first) : std::string() });
        }
        co_return co_await m_inner->write(std::move(bytes));
    }

    asio::awaitable<Result<std::string>> read() override { return m_inner->read(); }
    asio::awaitable<void> close() override { return m_inner->close(); }

private:
    std::unique_ptr<sftp::ByteStream> m_inner;
    std::shared_ptr<RequestLog> m_log;
    sftp::PacketAssembler m_assembler { 16 * 1024 * 1024 };
};

std::shared_ptr<sftp::SftpClient> start_client(std::unique_ptr<sftp::ByteStream> stream,
    sftp::SftpClient::Options options, std::shared_ptr<RequestLog> log)
{
    if (log)
        stream = std::make_unique<RecordingStream>(std::move(stream), std::move(log));
    auto client = run_task(sftp::SftpClient::start(std::move(stream), options));
    // Throwing fails the test with the reason, so callers get a client that has started and need
    // no check of their own.
    if (!client)
        throw std::runtime_error("SFTP start failed: " + client.error());
    return client.take();
}

}

void RequestLog::add(Request request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<RequestLog::Request> RequestLog::requests() const
{
    std::lock_guard lock(m_mutex);
    // A copy made under the lock, so the caller can walk it while further requests are added.
    return m_requests;
}

std::size_t RequestLog::count(sftp::MessageType type) const
{
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (auto const& request : m_requests)
        n += request.type == type;
    return n;
}

void RequestLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

std::optional<uid_t> server_user()
{
    if (geteuid() != 0)
        return std::nullopt;
    return nobody;
}

ServerFolder::ServerFolder()
    : m_path(make_temp_dir("vantrel-sftp"))
{
    hand_over();
}

ServerFolder::~ServerFolder()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void ServerFolder::hand_over() const
{
    auto user = server_user();
    if (!user)
        return;
    // lchown changes a symbolic link itself and not its target, so a link that leads out of the
    // folder does not give that file away. The folder needs its own call because the iterator
    // below does not yield its starting point.
    if (lchown(m_path.c_str(), *user, *user) != 0)
        throw std::runtime_error("lchown failed");
    for (auto const& entry : std::filesystem::recursive_directory_iterator(m_path)) {
        if (lchown(entry.path().c_str(), *user, *user) != 0)
            throw std::runtime_error("lchown failed");
    }
}

std::shared_ptr<sftp::SftpClient> start_sftp_server(std::shared_ptr<RequestLog> log)
{
    auto stream = ProcessStream::spawn({ "/usr/lib/openssh/sftp-server" }, server_user());
    return start_client(std::move(stream), {}, std::move(log));
}

std::filesystem::path scripted_peer_path()
{
    std::filesystem::path const source(__FILE__);
    // A compiler cache may make the source path relative to the build folder, which is not
    // the folder the tests run in.
    char const* build_dir = std::getenv("VANTREL_BUILD_DIR");
    // With a source path of ../backend/tests/sftp/sftp_peers.cpp and a build folder of /w/build,
    // the script is looked for in /w/build/../backend/tests/sftp.
    auto const folder = source.is_relative() && build_dir ? std::filesystem::path(build_dir) / source.parent_path() : source.parent_path();
    return folder / "scripted_sftp_peer.py";
}

std::shared_ptr<sftp::SftpClient> start_scripted_peer(std::vector<std::string> const& arguments,
    sftp::SftpClient::Options options, std::shared_ptr<RequestLog> log)
{
    std::vector<std::string> argv { "/usr/bin/python3", scripted_peer_path().string() };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return start_client(ProcessStream::spawn(argv, std::nullopt), options, std::move(log));
}

}
