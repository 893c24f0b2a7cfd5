/*
 * Each call checks the local path, looks up the session, then either copies on this machine or
 * transfers over SFTP, and answers ok or an error. A session that is found but has no SFTP client
 * is a local one, so its "remote" path is a path on this disk too. File work of that kind runs on
 * the blocking pool, away from the coroutine's own thread. Progress goes to the page through one
 * object in the coroutine's frame, which the transfer functions can therefore use by reference.
 */
#include "commands/sftp_transfer_commands.h"

#include "base/app_log.h"
#include "base/blocking_work.h"
#include "commands/transfer_progress_events.h"
#include "ipc/reply.h"
#include "sftp/download.h"
#include "sftp/local_transfer_path.h"
#include "sftp/sftp_over_ssh.h"
#include "sftp/upload.h"

#include <algorithm>

namespace vantrel::commands {

using sftp::UploadCounter;
using sftp::copy_local_file;
using sftp::copy_local_upload;
using sftp::download_target_path;
using sftp::LastLink;
using sftp::sftp_opener_over_ssh;
using sftp::upload_total;
using sftp::validate_local_transfer_path;

asio::awaitable<Json> sftp_upload(sftp::SftpState& state, std::shared_ptr<ipc::PageLink> page, UploadArgs args)
{
    auto local = validate_local_transfer_path(args.local_path, LastLink::Follow);
    if (!local)
        co_return ipc::err(local.error());
    commands::TransferProgressEvents progress(std::move(page), args.session_id, args.transfer_id, commands::upload_progress_name(args.local_path));
    // The total has to be known before the first progress event, and finding it touches the disk,
    // so it is measured on the blocking pool before the session is looked up.
    auto const measured = co_await on_blocking_pool(&upload_total, local.value());
    if (!measured)
        co_return ipc::err(measured.error());
    auto const total = measured.value();
    auto session = co_await get_sftp_entry(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    auto const& client = session.value().client;

    if (!client) {
        auto copied = co_await on_blocking_pool(&copy_local_upload, local.value(), std::filesystem::path(args.remote_path));
        if (!copied)
            co_return ipc::err(copied.error());
        // A local copy reports no steps in between: the page gets a single event with both counts
        // at the measured total.
        progress.finish(total, total);
        co_return ipc::ok_reply();
    }

    progress.report(0, total);
    UploadCounter counter { total };
    auto uploaded = co_await upload_path(*client, sftp_opener_over_ssh(session.value().carrier), local.value(), args.remote_path,
        progress, counter);
    if (!uploaded) {
        // After a failure the transfer still gets its last event, as 0 of 0; the reason travels in
        // the reply.
        progress.finish(0, 0);
        log_warn("sftp: upload of " + args.local_path + " to " + args.remote_path + " failed: " + uploaded.error());
        co_return ipc::err(uploaded.error());
    }
    log_info("sftp: uploaded " + args.local_path + " to " + args.remote_path);
    progress.finish(total, total);
    co_return ipc::ok_reply();
}

asio::awaitable<Json> sftp_download(sftp::SftpState& state, std::shared_ptr<ipc::PageLink> page, DownloadArgs args)
{
    auto validated = validate_local_transfer_path(args.local_path, LastLink::Keep);
    if (!validated)
        co_return ipc::err(validated.error());
    // Both branches below write to this target rather than to the path as the caller gave it,
    // which is why the success log names it.
    auto const local = download_target_path(validated.value());
    commands::TransferProgressEvents progress(std::move(page), args.session_id, args.transfer_id, commands::download_progress_name(args.remote_path));
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());

    if (!session.value()) {
        auto copied = co_await on_blocking_pool(&copy_local_file, std::filesystem::path(args.remote_path), local);
        if (!copied)
            co_return ipc::err(copied.error());
        progress.finish(copied.value(), copied.value());
        co_return ipc::ok_reply();
    }

    auto downloaded = co_await download_file(*session.value(), args.remote_path, local, progress);
    if (!downloaded) {
        progress.finish(0, 0);
        log_warn("sftp: download of " + args.remote_path + " to " + args.local_path + " failed: " + downloaded.error());
        co_return ipc::err(downloaded.error());
    }
    log_info("sftp: downloaded " + args.remote_path + " to " + local.string());
    // The total is at least 1: an empty file ends as 0 of 1, distinct from the 0 of 0 sent after a
    // failure, while 4096 ends as 4096 of 4096.
    progress.finish(downloaded.value(), std::max<std::uint64_t>(downloaded.value(), 1));
    co_return ipc::ok_reply();
}

}
