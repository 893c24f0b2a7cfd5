#include "sftp/upload.h"

#include "app/utf8.h"
#include "sftp/blocking_work.h"
#include "sftp/local_file_system.h"
#include "sftp/remote_file_io.h"
#include "sftp/remote_file_system.h"
#include "ssh/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vantrel::sftp {

namespace {

struct OpenedFile {
    ssh::UniqueFd file;
    bool regular;
};

// Opens without waiting on a pipe that a link leads to, and tells what was opened.
Result<OpenedFile> open_local(std::filesystem::path const* path)
{
    ssh::UniqueFd file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return fail(os_error_text(errno));
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return fail(os_error_text(errno));
    if (S_ISDIR(status.st_mode))
        return fail(os_error_text(EISDIR));
    return OpenedFile { std::move(file), S_ISREG(status.st_mode) };
}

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

asio::awaitable<Result<Unit>> upload_file(SftpClient& client, std::filesystem::path const& local, std::string const& remote,
    TransferProgress& progress, UploadCounter& counter)
{
    auto opened = co_await on_blocking_pool(&open_local, &local);
    if (!opened)
        co_return fail(opened.error());
    // A pipe or device behind a link is skipped like one met directly.
    if (!opened.value().regular)
        co_return Unit {};
    int const file = opened.value().file.get();

    auto handle = co_await client.open(remote, open_flags::write | open_flags::create | open_flags::truncate);
    if (!handle)
        co_return fail(handle.error());
    RemoteFileWriter writer(client, handle.value());
    auto const piece_length = client.write_length();
    Result<Unit> written = Unit {};
    std::uint64_t uploaded = 0;
    for (;;) {
        auto piece = co_await on_blocking_pool(&read_piece, file, std::size_t(piece_length));
        if (!piece) {
            written = fail(piece.error());
            break;
        }
        if (piece.value().empty())
            break;
        uploaded += piece.value().size();
        written = co_await writer.write(piece.value());
        if (!written)
            break;
    }
    if (written)
        written = co_await writer.finish();
    auto closed = co_await client.close_handle(handle.value());
    if (!written)
        co_return written;
    if (!closed)
        co_return closed;
    counter.done += uploaded;
    progress.report(std::min(counter.done, counter.total), counter.total);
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

asio::awaitable<Result<Unit>> upload_path(SftpClient& client, std::filesystem::path const& local, std::string const& remote,
    TransferProgress& progress, UploadCounter& counter)
{
    struct stat status;
    if (::lstat(local.c_str(), &status) != 0)
        co_return fail(os_error_text(errno));
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
        co_return co_await upload_file(client, local, remote, progress, counter);
    if (!S_ISDIR(status.st_mode))
        co_return Unit {};
    co_await client.mkdir(remote);
    auto names = folder_names(local);
    if (!names)
        co_return fail(names.error());
    for (auto const& name : names.value()) {
        auto uploaded = co_await upload_path(client, local / name, remote_child_path(remote, to_utf8_lossy(name)), progress, counter);
        if (!uploaded)
            co_return uploaded;
    }
    co_return Unit {};
}

}
