/*
 * Lists, creates, moves, deletes and resolves paths for a session, whichever side its files are
 * on. Each command looks up the session first and answers {"error"} if that fails. A null client
 * then marks a local session, whose file calls run on the blocking pool because they would hold up
 * the thread; otherwise the requests go to the host. Both routes end in the same reply shapes,
 * apart from the `private` mark of local paths.
 */
#include "commands/sftp_file_system_commands.h"

#include "base/blocking_work.h"
#include "ipc/reply.h"
#include "sftp/local_file_system.h"
#include "sftp/path_resolution.h"
#include "sftp/remote_file_system.h"

namespace vantrel::commands {

using sftp::EntryKind;
using sftp::FileAttributes;
using sftp::ListedEntry;
using sftp::local_create_file;
using sftp::local_delete;
using sftp::local_list;
using sftp::local_make_folders;
using sftp::local_rename;
namespace open_flags = sftp::open_flags;

namespace {

// An empty folder gives {"files": []}, because the array is created before the loop and not by the
// first entry.
Json listing_reply(std::vector<ListedEntry> const& entries)
{
    Json files = Json::array();
    // `type` is a single character, wrapped in a string so that JSON does not carry it as a
    // number.
    for (auto const& entry : entries)
        files.push_back(Json { { "name", entry.name }, { "type", std::string(1, entry.type) }, { "size", entry.size } });
    return Json { { "files", std::move(files) } };
}

// Brings remote attributes to a one-letter type: 'd' for a folder, 'l' for a symbolic link and '-'
// for everything else, devices and sockets included.
char type_letter(FileAttributes const& attributes)
{
    if (attributes.is_directory())
        return 'd';
    if (attributes.is_symlink())
        return 'l';
    return '-';
}

}

asio::awaitable<Json> sftp_list(sftp::SftpState& state, ListArgs args)
{
    // A missing path lists the root; an empty string is a given path and is passed on as it is.
    auto path = args.remote_path.value_or("/");
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    auto const& client = session.value();
    if (!client) {
        auto entries = co_await on_blocking_pool(&local_list, path);
        co_return entries ? listing_reply(entries.value()) : ipc::err(entries.error());
    }
    auto entries = co_await client->list_directory(path);
    if (!entries)
        co_return ipc::err(entries.error());
    std::vector<ListedEntry> listed;
    listed.reserve(entries.value().size());
    // Remote entries are brought to the record that `local_list` also yields, so one function
    // builds both replies. A size the server left out shows as 0.
    for (auto const& entry : entries.value())
        listed.push_back(ListedEntry { entry.name, type_letter(entry.attributes), entry.attributes.size.value_or(0) });
    co_return listing_reply(listed);
}

asio::awaitable<Json> sftp_mkdir(sftp::SftpState& state, PathArgs args)
{
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    // The lookup has two levels: a failed result means no usable session, a successful one with a
    // null client means this machine.
    if (!session.value())
        co_return ipc::ok_or_err(co_await on_blocking_pool(&local_make_folders, args.remote_path));
    co_return ipc::ok_or_err(co_await remote_make_folders(*session.value(), args.remote_path));
}

asio::awaitable<Json> sftp_create_file(sftp::SftpState& state, PathArgs args)
{
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    auto const& client = session.value();
    if (!client)
        co_return ipc::ok_or_err(co_await on_blocking_pool(&local_create_file, args.remote_path));
    // Opening with the create flag makes the file. Neither truncation nor exclusive creation is
    // asked for, so an existing file keeps its contents and the command still succeeds.
    auto handle = co_await client->open(args.remote_path, open_flags::write | open_flags::create);
    if (!handle)
        co_return ipc::err(handle.error());
    // The handle was needed only to create the file. Closing it frees it on the server, where open
    // handles are limited; the outcome of the close does not change the reply.
    co_await client->close_handle(handle.value());
    co_return ipc::ok_reply();
}

asio::awaitable<Json> sftp_move(sftp::SftpState& state, MoveArgs args)
{
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    if (!session.value())
        co_return ipc::ok_or_err(co_await on_blocking_pool(&local_rename, args.source_path, args.destination_path));
    co_return ipc::ok_or_err(co_await session.value()->rename(args.source_path, args.destination_path));
}

asio::awaitable<Json> sftp_delete(sftp::SftpState& state, DeleteArgs args)
{
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    auto const& client = session.value();
    // The page's flag picks the operation; the path is not examined here to find out what it is.
    auto const kind = args.is_dir ? EntryKind::FolderTree : EntryKind::File;
    if (!client)
        co_return ipc::ok_or_err(co_await on_blocking_pool(&local_delete, args.remote_path, kind));
    if (kind == EntryKind::File)
        co_return ipc::ok_or_err(co_await client->remove(args.remote_path));
    // SFTP removes only empty folders with one request, so a folder goes through a helper and not
    // through `remove`.
    co_return ipc::ok_or_err(co_await remove_remote_folder(*client, args.remote_path));
}

asio::awaitable<Json> sftp_resolve_path(sftp::SftpState& state, PathArgs args)
{
    auto session = co_await get_sftp_session(state, args.session_id);
    if (!session)
        co_return ipc::err(session.error());
    // The remote reply holds `path` alone; the private test below looks at this machine's folders
    // and has no meaning for a host's path.
    if (auto const& client = session.value()) {
        auto resolved = co_await sftp::resolve_remote_path(*client, args.remote_path);
        co_return resolved ? Json { { "path", resolved.value() } } : ipc::err(resolved.error());
    }
    auto resolved = co_await on_blocking_pool(&sftp::resolve_local_path, args.remote_path);
    if (!resolved)
        co_return ipc::err(resolved.error());
    Json reply { { "path", resolved.value().string() } };
    // Tested on the resolved path, not on the text the page sent, so a relative spelling is judged
    // by where it leads. The key is left out when the answer is no.
    if (sftp::is_private_local_path(resolved.value()))
        reply["private"] = true;
    co_return reply;
}

}
