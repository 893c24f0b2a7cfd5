#include "sftp/upload.h"

#include "base/utf8.h"
#include "base/blocking_work.h"
#include "sftp/local_file_system.h"
#include "sftp/remote_file_io.h"
#include "sftp/remote_file_system.h"
#include "sftp/second_client.h"
#include "base/unique_fd.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::sftp {

namespace {

using namespace asio::experimental::awaitable_operators;

// A file of at least this size goes up over a second channel too, half over each: the server
// writes what one channel carries in one process, which alone falls behind a fast connection.
constexpr std::uint64_t split_size = 64ull * 1024 * 1024;

Result<std::string> read_piece(int file, std::uint64_t offset, std::size_t length)
{
    std::string piece(length, '\0');
    std::size_t filled = 0;
    while (filled < length) {
        auto const count = ::pread(file, piece.data() + filled, length - filled, static_cast<off_t>(offset + filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(os_error_text(errno));
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    piece.resize(filled);
    return piece;
}

struct OpenedFile {
    UniqueFd file;
    bool regular;
    std::uint64_t size;
    // Read with the opening, so that a small file costs one trip to the pool.
    std::string first_piece;
};

// Opens without waiting on a pipe that a link leads to, and tells what was opened.
Result<OpenedFile> open_local(std::filesystem::path const* path, std::size_t piece_length)
{
    UniqueFd file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return fail(os_error_text(errno));
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return fail(os_error_text(errno));
    if (S_ISDIR(status.st_mode))
        return fail(os_error_text(EISDIR));
    if (!S_ISREG(status.st_mode))
        return OpenedFile { std::move(file), false, 0, {} };
    TRY(auto first, read_piece(file.get(), 0, piece_length));
    return OpenedFile { std::move(file), true, static_cast<std::uint64_t>(status.st_size), std::move(first) };
}

// The pieces of a local file from an offset up to a bound or to its end, read on the blocking
// pool; a first piece already read there is given with its length. A short piece is the end of
// the file: no trip to the pool to learn it.
class LocalPieces {
public:
    LocalPieces(int file, std::uint64_t offset, std::optional<std::uint64_t> bound, std::size_t piece_length,
        std::optional<std::string> first_piece = std::nullopt)
        : m_file(file)
        , m_offset(offset)
        , m_bound(bound)
        , m_piece_length(piece_length)
        , m_first_piece(std::move(first_piece))
    {
    }

    // The next piece; an empty one at the end.
    asio::awaitable<Result<std::string>> next()
    {
        auto const wanted = static_cast<std::size_t>(m_bound ? std::min<std::uint64_t>(m_piece_length, *m_bound - m_offset) : m_piece_length);
        if (m_ended || wanted == 0)
            co_return std::string();
        Result<std::string> piece = std::string();
        if (m_first_piece)
            piece = std::exchange(m_first_piece, std::nullopt).value();
        else
            piece = co_await on_blocking_pool(&read_piece, m_file, m_offset, wanted);
        if (!piece)
            co_return piece;
        m_ended = piece.value().size() < wanted;
        m_offset += piece.value().size();
        co_return piece;
    }

private:
    int m_file;
    std::uint64_t m_offset;
    std::optional<std::uint64_t> m_bound;
    std::size_t m_piece_length;
    std::optional<std::string> m_first_piece;
    bool m_ended { false };
};

// What one channel sent of a file. Plain data, as both halves of a large file run at once.
struct Sent {
    std::uint64_t bytes { 0 };
    std::optional<std::string> failure;
};

// Sends the pieces through the writer, leaving the last writes unconfirmed. Stops early,
// without a failure of its own, once the other half of the file has failed, and tells the
// other half when this one fails.
asio::awaitable<Sent> write_pieces(RemoteFileWriter& writer, LocalPieces& pieces, std::atomic<bool>& failed)
{
    Sent sent;
    while (!sent.failure && !failed) {
        auto piece = co_await pieces.next();
        if (!piece) {
            sent.failure = piece.error();
        } else if (piece.value().empty()) {
            break;
        } else if (auto written = co_await writer.write(piece.value()); !written) {
            sent.failure = written.error();
        } else {
            sent.bytes += piece.value().size();
        }
    }
    if (sent.failure)
        failed = true;
    co_return sent;
}

// One half of a large file, confirmed to the last write.
asio::awaitable<Sent> write_half(SftpClient& client, RemoteHandle const& handle, std::uint64_t offset, LocalPieces& pieces,
    std::atomic<bool>& failed)
{
    RemoteFileWriter writer(client, handle, offset);
    auto sent = co_await write_pieces(writer, pieces, failed);
    if (auto finished = co_await writer.finish(); !finished && !sent.failure) {
        sent.failure = finished.error();
        failed = true;
    }
    co_return sent;
}

// A file's last writes and its close are confirmed while the next file is opened and read
// here, so that the waits overlap, and before anything further is asked of the server: a
// failed write or close ends the upload with nothing after it touched. The file counts as
// uploaded once its close is confirmed.
struct UnconfirmedClose {
    std::deque<PendingReply> writes;
    PendingReply reply;
    std::uint64_t uploaded;
};

struct UploadRun {
    TransferProgress& progress;
    UploadCounter& counter;
    SecondClient& second;
    std::optional<UnconfirmedClose> last_close;
};

asio::awaitable<Result<Unit>> confirm_last_close(UploadRun& run)
{
    if (!run.last_close)
        co_return Unit {};
    auto close = std::move(*run.last_close);
    run.last_close.reset();
    for (auto& write : close.writes) {
        CO_TRY(auto written, co_await write.receive());
        if (auto confirmed = status_reply(written); !confirmed)
            co_return confirmed;
    }
    CO_TRY(auto reply, co_await close.reply.receive());
    if (auto closed = status_reply(reply); !closed)
        co_return closed;
    run.counter.done += close.uploaded;
    run.progress.report(std::min(run.counter.done, run.counter.total), run.counter.total);
    co_return Unit {};
}

// What one local item turned out to be, learnt on the blocking pool: the walk of a folder on a
// slow disk must not hold a runtime thread.
struct LocalFile {
    OpenedFile opened;
};
struct LocalFolder {
    Result<std::vector<std::string>> names;
};
struct OtherItem { };
using LocalItem = std::variant<LocalFile, LocalFolder, OtherItem>;

Result<LocalItem> look_at_local(std::filesystem::path const* path, std::size_t piece_length)
{
    struct stat status;
    if (::lstat(path->c_str(), &status) != 0)
        return fail(os_error_text(errno));
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
        TRY(auto opened, open_local(path, piece_length));
        return LocalItem(LocalFile { std::move(opened) });
    }
    if (S_ISDIR(status.st_mode))
        return LocalItem(LocalFolder { folder_names(*path) });
    return LocalItem(OtherItem {});
}

// Whichever channel gets there first sends the second half of a large file: the second once
// its client is open and it has opened the file, or the first once it is done with the first half.
struct SplitFile {
    int file;
    std::uint64_t half;
    std::atomic<bool> failed { false };
    std::atomic<bool> second_half_taken { false };
};

// The first half over the session's own client, and the second half after it unless the
// second client took that.
asio::awaitable<Sent> send_first_channel(SftpClient& client, RemoteHandle const& handle, std::string first_piece, SplitFile& split,
    SecondClient& second)
{
    std::size_t const piece_length = client.write_length();
    LocalPieces front(split.file, 0, split.half, piece_length, std::move(first_piece));
    auto sent = co_await write_half(client, handle, 0, front, split.failed);
    // Taken here on a failure too, so that the second client stops waiting for its opening.
    if (split.second_half_taken.exchange(true))
        co_return sent;
    second.wake();
    if (sent.failure)
        co_return sent;
    LocalPieces rest(split.file, split.half, std::nullopt, piece_length);
    auto more = co_await write_half(client, handle, split.half, rest, split.failed);
    co_return Sent { sent.bytes + more.bytes, std::move(more.failure) };
}

// The second half over the second client, when it gets there first; nothing otherwise.
asio::awaitable<Sent> send_second_channel(SecondClient& second, std::string const& remote, SplitFile& split)
{
    auto client = co_await second.wait(split.second_half_taken);
    if (!client)
        co_return Sent {};
    auto handle = co_await client->open(remote, open_flags::write);
    if (!handle)
        co_return Sent {};
    if (split.second_half_taken.exchange(true)) {
        co_await client->close_handle(handle.value());
        co_return Sent {};
    }
    LocalPieces pieces(split.file, split.half, std::nullopt, client->write_length());
    auto sent = co_await write_half(*client, handle.value(), split.half, pieces, split.failed);
    if (auto closed = co_await client->close_handle(handle.value()); !closed && !sent.failure) {
        sent.failure = closed.error();
        split.failed = true;
    }
    co_return sent;
}

// What went up of a file, and its writes that the server has still to confirm.
struct Written {
    std::uint64_t bytes;
    std::deque<PendingReply> unconfirmed;
};

// Sends the whole file.
asio::awaitable<Result<Written>> write_content(SftpClient& client, RemoteHandle const& handle, OpenedFile& opened,
    std::string const& remote, UploadRun& run)
{
    std::size_t const piece_length = client.write_length();
    int const file = opened.file.get();
    if (opened.size < split_size || !run.second.possible()) {
        std::atomic<bool> failed { false };
        RemoteFileWriter writer(client, handle);
        LocalPieces pieces(file, 0, std::nullopt, piece_length, std::move(opened.first_piece));
        auto sent = co_await write_pieces(writer, pieces, failed);
        if (sent.failure)
            co_return fail(*sent.failure);
        co_return Written { sent.bytes, writer.take_unconfirmed() };
    }
    SplitFile split { file, opened.size / 2 / piece_length * piece_length };
    auto [first, second] = co_await (
        send_first_channel(client, handle, std::move(opened.first_piece), split, run.second) && send_second_channel(run.second, remote, split));
    if (first.failure)
        co_return fail(*first.failure);
    if (second.failure)
        co_return fail(*second.failure);
    co_return Written { first.bytes + second.bytes, {} };
}

asio::awaitable<Result<Unit>> upload_file(SftpClient& client, OpenedFile opened, std::string const& remote, UploadRun& run)
{
    // A pipe or device behind a link is skipped like one met directly.
    if (!opened.regular)
        co_return Unit {};

    CO_TRY(auto handle, co_await client.open(remote, open_flags::write | open_flags::create | open_flags::truncate));

    auto written = co_await write_content(client, handle, opened, remote, run);
    if (!written) {
        co_await client.close_handle(handle);
        co_return fail(written.error());
    }
    // The close follows the writes without waiting for their replies: every write is still
    // confirmed before the file counts, so a write refused, even behind a close taken first,
    // fails the upload.
    CO_TRY(auto close, co_await client.send_close(handle));
    run.last_close = UnconfirmedClose { std::move(written.value().unconfirmed), std::move(close), written.value().bytes };
    co_return Unit {};
}

asio::awaitable<Result<Unit>> upload_item(SftpClient& client, std::filesystem::path const& local, std::string const& remote, UploadRun& run)
{
    auto item = co_await on_blocking_pool(&look_at_local, &local, client.write_length());
    if (item && std::holds_alternative<OtherItem>(item.value()))
        co_return Unit {};
    // Before this item's own failure: the last file is reported as it was before this one.
    if (auto previous = co_await confirm_last_close(run); !previous)
        co_return previous;
    if (!item)
        co_return fail(item.error());
    if (auto* file = std::get_if<LocalFile>(&item.value()))
        co_return co_await upload_file(client, std::move(file->opened), remote, run);
    auto& names = std::get<LocalFolder>(item.value()).names;
    co_await client.mkdir(remote);
    if (!names)
        co_return fail(names.error());
    for (auto const& name : names.value()) {
        auto uploaded = co_await upload_item(client, local / name, remote_child_path(remote, to_utf8_lossy(name)), run);
        if (!uploaded)
            co_return uploaded;
    }
    co_return Unit {};
}

}

std::uint64_t local_size(std::filesystem::path const& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return 0;
    if (S_ISREG(status.st_mode))
        return static_cast<std::uint64_t>(status.st_size);
    if (!S_ISDIR(status.st_mode))
        return 0;
    auto names = folder_names(path);
    if (!names)
        return 0;
    std::uint64_t total = 0;
    for (auto const& name : names.value())
        total += local_size(path / name);
    return total;
}

Result<std::uint64_t> upload_total(std::filesystem::path const& path)
{
    return std::max<std::uint64_t>(local_size(path), 1);
}

Result<Unit> copy_local_upload(std::filesystem::path const& source, std::filesystem::path const& target)
{
    std::error_code error;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return fail(error.message());
    return Unit {};
}

asio::awaitable<Result<Unit>> upload_path(SftpClient& client, SftpClientOpener open_second, std::filesystem::path const& local,
    std::string const& remote, TransferProgress& progress, UploadCounter& counter)
{
    SecondClient second(std::move(open_second));
    UploadRun run { progress, counter, second, std::nullopt };
    auto uploaded = co_await upload_item(client, local, remote, run);
    if (uploaded)
        uploaded = co_await confirm_last_close(run);
    co_return uploaded;
}

}
