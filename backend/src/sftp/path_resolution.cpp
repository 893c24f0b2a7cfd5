/*
 * Works out where an absolute path leads once links are followed, on the SFTP server or on this
 * machine, even when its last parts do not exist yet. Both resolvers first demand a normal path,
 * so no ".." can stand in the part that is missing. The check for private folders compares
 * canonical forms and needs a path already resolved.
 */
#include "sftp/path_resolution.h"

#include "sftp/sftp_protocol.h"
#include "store/data_dir.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vantrel::sftp {

namespace {

// Rests on the failure text starting with the status name and a colon. Other wording would end the
// walk in `resolve_remote_path` at the first missing part.
bool is_missing(std::string const& failure)
{
    return failure.starts_with(status_name(static_cast<std::uint32_t>(StatusCode::NoSuchFile)) + ":");
}

bool lies_in(std::filesystem::path const& path, std::filesystem::path const& folder)
{
    // When `end` reaches the folder's end, all its components have matched, so the folder itself
    // counts as inside.
    auto const [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

std::optional<std::filesystem::path> canonical_form(Result<std::filesystem::path> const& folder)
{
    if (!folder)
        return std::nullopt;
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(folder.value(), error);
    return error ? std::nullopt : std::optional(resolved);
}

}

bool is_normal_absolute_path(std::string_view path)
{
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return false;
    if (path == "/")
        return true;
    // `<=` adds a last round for a trailing slash: for "/a/" it starts at 3, finds an empty
    // segment and refuses the path.
    for (std::size_t start = 1; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

asio::awaitable<Result<std::string>> resolve_remote_path(SftpClient& client, std::string path)
{
    if (!is_normal_absolute_path(path))
        co_return fail(not_normal_path_text);
    std::string existing = path;
    std::string rest;
    // Each round moves one name from `existing` to `rest`. If "/srv" leads to "/data" and has no
    // "new" in it, "/srv/new/x" gives "/data/new/x". Nothing can be cut from "/", so a refusal
    // there ends the loop.
    for (;;) {
        auto resolved = co_await client.realpath(existing);
        if (resolved) {
            auto base = resolved.value();
            if (rest.empty())
                co_return base;
            co_return (base.ends_with('/') ? base : base + "/") + rest;
        }
        if (existing == "/" || !is_missing(resolved.error()))
            co_return fail(resolved.error());
        auto const slash = existing.rfind('/');
        auto name = existing.substr(slash + 1);
        rest = rest.empty() ? name : name + "/" + rest;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
}

Result<std::filesystem::path> resolve_local_path(std::string const& path)
{
    if (!is_normal_absolute_path(path))
        return fail(not_normal_path_text);
    std::error_code error;
    // Resolves the leading part that exists and appends the rest, as the loop above does by
    // REALPATH.
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        return fail(error.message());
    return resolved;
}

bool is_private_local_path(std::filesystem::path const& resolved)
{
    std::vector<std::optional<std::filesystem::path>> folders { canonical_form(store::app_data_dir()), canonical_form(store::app_log_dir()) };
    if (auto home = store::home_dir())
        folders.push_back(canonical_form(*home / ".ssh"));
    for (auto const& folder : folders) {
        if (folder && lies_in(resolved, *folder))
            return true;
    }
    return false;
}

}
