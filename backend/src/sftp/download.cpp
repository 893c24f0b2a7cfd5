#include "sftp/download.h"

#include "base/blocking_work.h"
#include "base/unique_fd.h"
#include "sftp/local_transfer_path.h"
#include "sftp/piece_writer.h"
#include "sftp/remote_file_io.h"

#include <asio/post.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace vantrel::sftp {

namespace {

constexpr std::chrono::milliseconds progress_interval(100);

Result<store::StagedFile> create_target(std::filesystem::path const* target)
{
    return create_local_target(*target);
}

// The file a download replaces is kept open across the rename: a large file's pages and blocks
// are freed at its last close, which inside the rename would be on the download's time (about
// half a second per GiB here). O_PATH opens nothing (no device, no FIFO) and holds the inode.
Result<UniqueFd> commit_target(store::StagedFile* target, std::filesystem::path const* local)
{
    UniqueFd replaced(::open(local->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    TRY_OK(target->commit());
    return replaced;
}

// Hands the file's pieces to the writer as they come and reports every 100 ms at most.
asio::awaitable<Result<std::uint64_t>> receive_into(SftpClient& client, RemoteHandle const& handle, PieceWriter& writer,
    TransferProgress& progress, std::uint64_t total)
{
    RemoteFileReader reader(client, handle);
    auto clock = std::chrono::steady_clock::now();
    std::uint64_t received = 0;
    for (;;) {
        CO_TRY(auto chunk, co_await reader.next());
        if (chunk.empty())
            co_return received;
        auto const length = chunk.length;
        CO_TRY_OK(co_await writer.write(std::move(chunk)));
        received += length;
        if (std::chrono::steady_clock::now() - clock >= progress_interval) {
            progress.report(received, std::max(total, received));
            // Counted from the event's end, so that a slow hand-over cannot bring the next closer.
            clock = std::chrono::steady_clock::now();
        }
    }
}

}

asio::awaitable<Result<std::uint64_t>> download_file(SftpClient& client, std::string const& remote,
    std::filesystem::path const& local, TransferProgress& progress)
{
    auto attributes = co_await client.stat(remote);
    std::uint64_t const total = attributes && attributes.value().size ? *attributes.value().size : 1;

    // The remote file opens first: one that cannot be read leaves the local disk untouched.
    CO_TRY(auto handle, co_await client.open(remote, open_flags::read));
    auto target = co_await on_blocking_pool(&create_target, &local);
    if (!target) {
        co_await client.close_handle(handle);
        co_return fail(target.error());
    }

    progress.report(0, total);
    PieceWriter writer(target.value());
    auto received = co_await receive_into(client, handle, writer, progress, total);
    // The file stays until the writes under way are done, whatever happened.
    auto written = co_await writer.finish();
    co_await client.close_handle(handle);
    if (!received)
        co_return received;
    if (!written)
        co_return fail(written.error());
    CO_TRY(auto committed, co_await on_blocking_pool(&commit_target, &target.value(), &local));
    asio::post(blocking_pool(), [replaced = std::move(committed)] { });
    co_return received;
}

Result<std::uint64_t> copy_local_file(std::filesystem::path const& source, std::filesystem::path const& target)
{
    TRY(auto file, create_local_target(target));
    std::error_code error;
    std::filesystem::copy_file(source, file.path(), std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return fail(error.message());
    TRY_OK(file.commit());
    struct stat status;
    if (::stat(target.c_str(), &status) != 0)
        return std::uint64_t(1);
    return static_cast<std::uint64_t>(status.st_size);
}

}
