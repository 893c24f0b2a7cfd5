#include "sftp/upload.h"

#include "base/utf8.h"
#include "base/blocking_work.h"
#include "sftp/local_file_system.h"
#include "sftp/remote_file_io.h"
#include "sftp/remote_file_system.h"
#include "base/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::sftp {

namespace {

Result<std::string> read_piece(int file, std::size_t length)
{
    std::string piece(length, '\0');
    std::size_t filled = 0;
    while (filled < length) {
        auto const count = ::read(file, piece.data() + filled, length - filled);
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
        return OpenedFile { std::move(file), false, {} };
    auto first = read_piece(file.get(), piece_length);
    if (!first)
        return fail(first.error());
    return OpenedFile { std::move(file), true, first.take() };
}

// A file's close is confirmed while the next file is opened and read here, so that the two
// waits overlap, and before anything further is asked of the server: a failed close ends the
// upload with nothing after it touched. The file counts as uploaded once its close is confirmed.
struct UnconfirmedClose {
    PendingReply reply;
    std::uint64_t uploaded;
};

struct UploadRun {
    TransferProgress& progress;
    UploadCounter& counter;
    std::optional<UnconfirmedClose> last_close;
};

asio::awaitable<Result<Unit>> confirm_last_close(UploadRun& run)
{
    if (!run.last_close)
        co_return Unit {};
    auto close = std::move(*run.last_close);
    run.last_close.reset();
    auto reply = co_await close.reply.receive();
    if (!reply)
        co_return fail(reply.error());
    if (auto closed = status_reply(reply.value()); !closed)
        co_return closed;
    run.counter.done += close.uploaded;
    run.progress.report(std::min(run.counter.done, run.counter.total), run.counter.total);
    co_return Unit {};
}

// Sends the whole file from offset 0; answers how much that was.
asio::awaitable<Result<std::uint64_t>> write_content(SftpClient& client, RemoteHandle const& handle, int file, std::string first_piece)
{
    std::size_t const piece_length = client.write_length();
    RemoteFileWriter writer(client, handle);
    std::uint64_t uploaded = 0;
    Result<std::string> piece = std::move(first_piece);
    for (;;) {
        if (!piece)
            co_return fail(piece.error());
        auto const length = piece.value().size();
        if (length == 0)
            break;
        uploaded += length;
        if (auto written = co_await writer.write(piece.value()); !written)
            co_return fail(written.error());
        // A short piece is the end of the file: no trip to the pool to learn it.
        if (length < piece_length)
            break;
        piece = co_await on_blocking_pool(&read_piece, file, piece_length);
    }
    if (auto finished = co_await writer.finish(); !finished)
        co_return fail(finished.error());
    co_return uploaded;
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

asio::awaitable<Result<Unit>> upload_file(SftpClient& client, OpenedFile opened, std::string const& remote, UploadRun& run)
{
    // A pipe or device behind a link is skipped like one met directly.
    if (!opened.regular)
        co_return Unit {};

    auto handle = co_await client.open(remote, open_flags::write | open_flags::create | open_flags::truncate);
    if (!handle)
        co_return fail(handle.error());

    auto uploaded = co_await write_content(client, handle.value(), opened.file.get(), std::move(opened.first_piece));
    if (!uploaded) {
        co_await client.close_handle(handle.value());
        co_return fail(uploaded.error());
    }
    auto close = co_await client.send_close(handle.value());
    if (!close)
        co_return fail(close.error());
    run.last_close = UnconfirmedClose { close.take(), uploaded.value() };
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

asio::awaitable<Result<Unit>> upload_path(SftpClient& client, std::filesystem::path const& local, std::string const& remote,
    TransferProgress& progress, UploadCounter& counter)
{
    UploadRun run { progress, counter, std::nullopt };
    auto uploaded = co_await upload_item(client, local, remote, run);
    if (!uploaded)
        co_return uploaded;
    co_return co_await confirm_last_close(run);
}

}
