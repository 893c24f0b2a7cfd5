/*
 * Answers the page's two requests for this computer's own files: reading a dropped file back as
 * base64, and storing base64 bytes as a new download. Both keep to the `content_limit` shared with
 * the SFTP content commands and do their disk work on the blocking pool. Failures go into the
 * reply as {"error"}, so the call itself still succeeds.
 */
#include "commands/local_file_commands.h"

#include "base/base64.h"
#include "base/blocking_work.h"
#include "commands/sftp_file_content_commands.h"
#include "commands/state_commands.h"
#include "ipc/reply.h"
#include "sftp/local_file_system.h"
#include "sftp/local_transfer_path.h"
#include "sftp/saved_download.h"

namespace vantrel::commands {

namespace {

constexpr char const* not_dropped_text = "This file was not dropped on this window.";
constexpr char const* local_limit_text = "File is too large to transfer here.";

asio::awaitable<Result<Json>> run_save_download(ipc::CommandCall call)
{
    co_return co_await util_save_download(call.args.get<SaveDownloadArgs>("args"));
}

}

asio::awaitable<Json> util_read_dropped_file(store::DroppedFiles& dropped, DroppedFileArgs args)
{
    // Checked before the disk is touched, so a path that no drop notice named is never opened.
    if (!dropped.was_handed_out(args.path))
        co_return ipc::err(not_dropped_text);
    auto contents = co_await on_blocking_pool(&sftp::local_read, args.path, content_limit);
    if (!contents)
        co_return ipc::err(contents.error());
    if (contents.value().over_limit)
        co_return ipc::err(local_limit_text);
    auto const& bytes = contents.value().bytes;
    // `size` counts the file's bytes, not the base64 text: the bytes "abc" answer "YWJj" with size
    // 3.
    co_return Json { { "base64", base64_encode(bytes) }, { "size", std::uint64_t(bytes.size()) } };
}

asio::awaitable<Json> util_save_download(SaveDownloadArgs args)
{
    auto bytes = base64_decode(args.base64);
    if (!bytes)
        co_return ipc::err("invalid base64 payload");
    // The limit counts decoded bytes: a full 26,214,400 bytes arrive as 34,952,536 base64
    // characters and still pass.
    if (bytes->size() > content_limit)
        co_return ipc::err(local_limit_text);
    auto folder = sftp::downloads_folder();
    if (!folder)
        co_return ipc::err("unknown path");
    // The two views point into `args` and `bytes`, which stay in this coroutine's frame until the
    // pool's work is done.
    auto saved = co_await on_blocking_pool(&sftp::save_new_download, *folder, std::string_view(args.name), std::string_view(*bytes));
    co_return saved ? Json { { "path", saved.value().string() } } : ipc::err(saved.error());
}

void register_local_file_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_async("util_read_dropped_file", with_args(&util_read_dropped_file));
    dispatcher.add_async("util_save_download", { ipc::param<SaveDownloadArgs>("args") }, run_save_download);
}

}
