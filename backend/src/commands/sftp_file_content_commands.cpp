/*
 * Carries whole files between the page and a session inside one JSON value, as text or as base64.
 * The session lookup decides the route: a set client sends requests to the host, a null client
 * means a local session, whose files are handled on the blocking pool. Writes test the size before
 * looking up the session, while reads test what they got and, for text, also the size known
 * beforehand. Failures become {"error"} replies.
 */
#include "commands/sftp_file_content_commands.h"

#include "base/base64.h"
#include "base/blocking_work.h"
#include "base/utf8.h"
#include "ipc/reply.h"
#include "sftp/local_file_system.h"
#include "sftp/remote_file_system.h"

#include <algorithm>

namespace vantrel::commands {

using sftp::local_write;

using sftp::FileContents;
using sftp::SftpClient;
using sftp::local_file_size;
using sftp::local_read;

namespace {

Json write_limit_reply()
{
    return ipc::err("File content exceeds the 25 MB write limit");
}

// Cleans a failed remote text read: the server's wording of a refusal does not matter.
std::string remote_text_read_failure(std::string const& text, std::string const& path)
{
    auto cleaned = strip_method_prefix(text);
    // Searched anywhere in the text, after the prefix is gone: "Failure: Permission denied by
    // server" for /etc/hosts becomes "Permission denied: /etc/hosts".
    if (cleaned.find("Permission denied") != std::string::npos)
        return "Permission denied: " + path;
    return cleaned;
}

// The remote branch with a client, the local one without.
asio::awaitable<Result<FileContents>> read_contents(SftpClient* client, std::string const& path)
{
    // The last argument is a size known beforehand; 0 is also what `sftp_read_file` passes when
    // the STAT told none.
    if (client)
        co_return co_await remote_read(*client, path, content_limit, 0);
    co_return co_await on_blocking_pool(&local_read, path, content_limit);
}

// Holds `path` and `bytes` by reference and view, so the caller must keep them alive until this is
// awaited to its end.
asio::awaitable<Result<Unit>> write_contents(SftpClient* client, std::string const& path, std::string_view bytes)
{
    if (client)
        co_return co_await remote_write(*client, path, bytes);
    co_return co_await on_blocking_pool(&local_write, path, bytes);
}

// A local file over the limit is refused by its size, before it is read.
Result<FileContents> local_read_within_limit(std::string const& path)
{
    // If the size cannot be had, the read goes ahead and its own error is the one reported.
    if (auto size = local_file_size(path); size && *size > content_limit)
        return fail(too_large_text(*size));
    return local_read(path, content_limit);
}

// The text of a read; `lossy` tells the page that invalid bytes were replaced, so that writing
// the text back would change the file. Valid text, the usual case, is moved, not copied.
Json text_reply(std::string bytes)
{
    // JSON strings must be UTF-8, so the check comes before the bytes enter the reply. The `lossy`
    // key is present only when something was replaced.
    if (is_valid_utf8(bytes))
        return Json { { "content", std::move(bytes) } };
    return Json { { "content", to_utf8_lossy(bytes) }, { "lossy", true } };
}

asio::awaitable<Json> write_reply(sftp::SftpState& state, std::string const& session_id, std::string const& path, std::string_view bytes)
{
    auto session = co_await get_sftp_session(state, session_id);
    if (!session)
        co_return ipc::err(session.error());
    // `session` stays in this frame during the write, so the raw pointer taken from it remains
    // valid.
    auto outcome = co_await write_contents(session.value().get(), path, bytes);
    co_return outcome ? ipc::ok_reply() : ipc::err(outcome.error());
}

}

std::string strip_method_prefix(std::string_view text)
{
    // Only the first separator counts: "Failure: a: b" becomes "a: b".
    auto separator = text.find(": ");
    if (separator == std::string_view::npos)
        return std::string(text);
    auto prefix = text.substr(0, separator);
    // An empty prefix passes as well, since all_of is true for an empty range: ": full" becomes
    // "full".
    bool const one_word = std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    return std::string(one_word ? text.substr(separator + 2) : text);
}

std::string too_large_text(std::uint64_t size)
{
    // The shift divides by 1,048,576 and rounds down, so 31,457,280 bytes read as 30 MB.
    return "File is too large to open here (" + std::to_string(size >> 20) + " MB, limit 25 MB). Download it instead.";
}

asio::awaitable<Json> sftp_read_file(sftp::SftpState& state, PathArgs args)
{
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    auto const& client = session.value();
    if (client) {
        auto attributes = co_await client->stat(args.remote_path);
        // A failed STAT or one without a size counts as 0. That passes the limit test, and the
        // read below then decides or reports the error.
        auto const size = attributes ? attributes.value().size.value_or(0) : 0;
        if (size > content_limit)
            co_return ipc::err(too_large_text(size));
        auto contents = co_await remote_read(*client, args.remote_path, content_limit, size);
        if (!contents)
            co_return ipc::err(remote_text_read_failure(contents.error(), args.remote_path));
        // A size that the STAT did not tell still may not pass the limit.
        if (contents.value().over_limit)
            co_return ipc::err(too_large_text(contents.value().bytes.size()));
        co_return text_reply(std::move(contents.value().bytes));
    }
    // Size check and read run as one job, so the pool is entered once and no blocking file call
    // runs on this coroutine's thread.
    auto contents = co_await on_blocking_pool(&local_read_within_limit, args.remote_path);
    if (!contents)
        co_return ipc::err(contents.error());
    if (contents.value().over_limit)
        co_return ipc::err(too_large_text(contents.value().bytes.size()));
    co_return text_reply(std::move(contents.value().bytes));
}

asio::awaitable<Json> sftp_read_file_base64(sftp::SftpState& state, PathArgs args)
{
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    auto const& client = session.value();
    auto contents = co_await read_contents(client.get(), args.remote_path);
    // Only remote errors lose a leading word; a local error is passed on whole.
    if (!contents)
        co_return ipc::err(client ? strip_method_prefix(contents.error()) : contents.error());
    if (contents.value().over_limit)
        co_return ipc::err(client ? "File exceeded size limit during read. Aborted." : "File is too large to transfer here.");
    auto const& bytes = contents.value().bytes;
    co_return Json { { "base64", base64_encode(bytes) }, { "size", std::uint64_t(bytes.size()) } };
}

asio::awaitable<Json> sftp_write_file(sftp::SftpState& state, WriteArgs args)
{
    // Counts UTF-8 bytes, not characters: 13,107,201 two-byte letters make 26,214,402 bytes and
    // are refused.
    if (args.content.size() > content_limit)
        co_return write_limit_reply();
    co_return co_await write_reply(state, args.session_id, args.remote_path, args.content);
}

asio::awaitable<Json> sftp_write_file_base64(sftp::SftpState& state, WriteB64Args args)
{
    auto bytes = base64_decode(args.base64);
    if (!bytes)
        co_return ipc::err("invalid base64 payload");
    // Measures the decoded bytes, as these are what gets written; exactly 26,214,400 still passes.
    if (bytes->size() > content_limit)
        co_return write_limit_reply();
    co_return co_await write_reply(state, args.session_id, args.remote_path, *bytes);
}

}
