/*
 * Builds folder creation, tree removal and whole-file reads and writes out of single client
 * requests, and waits for each step's outcome before the next. A read or write opens a handle,
 * streams through a reader or writer that keeps several requests in flight, and closes the handle
 * after success and failure alike. Failures travel back as results, and a failed transfer is
 * reported ahead of anything the close says.
 */
#include "sftp/remote_file_system.h"

#include "sftp/remote_file_io.h"

#include <algorithm>

namespace vantrel::sftp {

std::string remote_child_path(std::string_view folder, std::string_view name)
{
    // The root "/" becomes empty here, so its entry "etc" gives "/etc" and not "//etc"; "/srv//"
    // with "a" gives "/srv/a".
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    std::string path(folder);
    path += '/';
    path += name;
    return path;
}

asio::awaitable<Result<Unit>> remote_make_folders(SftpClient& client, std::string const& path)
{
    std::string prefix = path.starts_with('/') ? "/" : "";
    bool first = true;
    std::size_t position = 0;
    while (position < path.size()) {
        auto next = path.find('/', position);
        if (next == std::string::npos)
            next = path.size();
        auto segment = std::string_view(path).substr(position, next - position);
        position = next + 1;
        // Doubled and trailing slashes leave empty segments: "/a//b/" makes only "/a" and then
        // "/a/b", and a relative "a/b" makes "a" and "a/b".
        if (segment.empty())
            continue;
        if (!first)
            prefix += '/';
        prefix += segment;
        first = false;
        // An existing or refused prefix does not stop the walk; the STAT below decides.
        co_await client.mkdir(prefix);
    }
    auto attributes = co_await client.stat(path);
    if (attributes && attributes.value().permissions && (*attributes.value().permissions & 0x4000))
        co_return Unit {};
    co_return fail("Could not create directory: " + path);
}

asio::awaitable<Result<Unit>> remove_remote_folder(SftpClient& client, std::string const& path)
{
    CO_TRY(auto entries, co_await client.list_directory(path));
    for (auto const& entry : entries) {
        auto child = remote_child_path(path, entry.name);
        Result<Unit> removed = Unit {};
        if (entry.attributes.is_directory())
            removed = co_await remove_remote_folder(client, child);
        else
            removed = co_await client.remove(child);
        // RMDIR takes only an empty folder, so one entry that stays makes going on pointless. What
        // was removed before the refusal stays removed.
        if (!removed)
            co_return removed;
    }
    co_return co_await client.rmdir(path);
}

asio::awaitable<Result<FileContents>> remote_read(SftpClient& client, std::string const& path, std::size_t limit, std::uint64_t expected_size)
{
    CO_TRY(auto handle, co_await client.open(path, open_flags::read));
    FileContents contents;
    // The size is only the server's word, so the limit caps it: with a limit of 100, a claimed
    // 5000 reserves 101 bytes, the fewest that can show the limit was passed.
    contents.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected_size, limit + 1)));
    std::optional<Failure> failure;
    {
        // The reader lives only in this block: its end gives up the READs still in flight before
        // the CLOSE goes out, and the client drops their late replies.
        RemoteFileReader reader(client, handle);
        for (;;) {
            auto chunk = co_await reader.next();
            if (!chunk) {
                failure = fail(chunk.error());
                break;
            }
            if (chunk.value().empty())
                break;
            contents.bytes += chunk.value().bytes();
            // The piece that crosses the limit is kept whole, so the bytes can be longer than the
            // limit when this flag is set.
            if (contents.bytes.size() > limit) {
                contents.over_limit = true;
                break;
            }
        }
    }
    // What was read stands whatever the server says to the close.
    co_await client.close_handle(handle);
    if (failure)
        co_return std::move(*failure);
    co_return contents;
}

asio::awaitable<Result<Unit>> remote_write(SftpClient& client, std::string const& path, std::string_view bytes)
{
    CO_TRY(auto handle, co_await client.open(path, open_flags::write | open_flags::create | open_flags::truncate));
    RemoteFileWriter writer(client, handle);
    auto written = co_await writer.write(bytes);
    // A write that returned well has only been sent in part of the cases: up to 16 may still be
    // unanswered, and their refusals show only here.
    if (written)
        written = co_await writer.finish();
    auto closed = co_await client.close_handle(handle);
    if (!written)
        co_return written;
    co_return closed;
}

}
