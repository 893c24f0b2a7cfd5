/*
 * Answers small questions about the app and this machine directly, without suspending. Missing
 * information becomes a fallback instead of an error: "/" for the home folder, "user" for the user
 * name, an empty list for the keys. Names and paths from the system are checked or repaired as
 * UTF-8 before they enter a reply.
 */
#include "commands/util_commands.h"

#include "base/utf8.h"
#include "base/version.h"
#include "store/data_dir.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace vantrel::commands {

namespace {

// This process's user as the system knows it: the environment may lack USER or name another.
std::optional<std::string> system_user_name()
{
    long const size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 when it has no limit to give, hence the fixed size. The entry's
    // strings point into this buffer, so the name is copied out before returning.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !is_valid_utf8(found->pw_name))
        return std::nullopt;
    return std::string(found->pw_name);
}

bool is_excluded_name(std::string const& name)
{
    static constexpr std::string_view excluded[] = { "config", "known_hosts", "known_hosts.old", "authorized_keys" };
    // Only whole names are matched against the list: "id_rsa.pub" and "config" are dropped here,
    // while "config.bak" goes on to be judged by its content.
    if (name.starts_with('.') || name.ends_with(".pub"))
        return true;
    return std::find(std::begin(excluded), std::end(excluded), name) != std::end(excluded);
}

std::optional<std::string> read_text_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[8192];
    // The last read usually comes up short and fails, yet its bytes count: 10000 bytes arrive as
    // 8192 and 1808, and the next read brings 0 and ends the loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (file.bad() || !is_valid_utf8(text))
        return std::nullopt;
    return text;
}

}

std::vector<std::string> list_private_keys(std::filesystem::path const& ssh_folder)
{
    std::vector<std::string> keys;
    std::error_code error;
    std::filesystem::directory_iterator it(ssh_folder, error);
    if (error)
        return keys;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // An error midway ends the listing but keeps the keys found so far.
        if (error)
            break;
        std::error_code status_error;
        // Links are followed, so a link to a key file counts; an entry whose status cannot be read
        // is skipped.
        if (!std::filesystem::is_regular_file(it->path(), status_error))
            continue;
        auto const name = to_utf8_lossy(it->path().filename().native());
        if (is_excluded_name(name))
            continue;
        auto text = read_text_file(it->path());
        // A key is recognised by how its text begins, whatever the file is called.
        if (!text || text->size() < 10 || !text->starts_with("-----BEGIN"))
            continue;
        keys.push_back(to_utf8_lossy((ssh_folder / it->path().filename()).native()));
    }
    // Directory order is unspecified, so sorting gives the page the same list each time.
    std::stable_sort(keys.begin(), keys.end());
    return keys;
}

void register_util_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_sync("ping", {}, [](ipc::CommandCall&) -> Result<Json> {
        return Json(std::string("vantrel-") + kWebViewHostName + " v" + kAppVersion);
    });
    dispatcher.add_sync("util_app_version", {}, [](ipc::CommandCall&) -> Result<Json> {
        return Json(kAppVersion);
    });
    dispatcher.add_sync("util_home_dir", {}, [](ipc::CommandCall&) -> Result<Json> {
        auto home = store::home_dir();
        return Json(home ? to_utf8_lossy(home->native()) : std::string("/"));
    });
    dispatcher.add_sync("util_local_username", {}, [](ipc::CommandCall&) -> Result<Json> {
        return Json(system_user_name().value_or("user"));
    });
    dispatcher.add_sync("util_ssh_keys", {}, [](ipc::CommandCall&) -> Result<Json> {
        auto home = store::home_dir();
        return Json(home ? list_private_keys(*home / ".ssh") : std::vector<std::string>());
    });
}

}
