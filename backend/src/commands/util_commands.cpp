#include "commands/util_commands.h"

#include "base/utf8.h"
#include "base/version.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace vantrel::commands {

namespace {

// HOME when it holds something, else the password database. An empty HOME counts as unset so
// that nothing ever scans "./.ssh" of the working folder.
std::optional<std::filesystem::path> home_folder()
{
    if (char const* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home);
    if (passwd const* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::string> env_text(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || !is_valid_utf8(value))
        return std::nullopt;
    return std::string(value);
}

bool is_excluded_name(std::string const& name)
{
    static constexpr std::string_view excluded[] = { "config", "known_hosts", "known_hosts.old", "authorized_keys" };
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
        if (error)
            break;
        std::error_code status_error;
        if (!std::filesystem::is_regular_file(it->path(), status_error))
            continue;
        auto const name = to_utf8_lossy(it->path().filename().native());
        if (is_excluded_name(name))
            continue;
        auto text = read_text_file(it->path());
        if (!text || text->size() < 10 || !text->starts_with("-----BEGIN"))
            continue;
        keys.push_back(to_utf8_lossy((ssh_folder / it->path().filename()).native()));
    }
    std::stable_sort(keys.begin(), keys.end());
    return keys;
}

void register_util_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_sync("ping", [](ipc::CommandCall&) -> Result<Json> {
        return Json(std::string("vantrel-") + kWebViewHostName + " v" + kAppVersion);
    });
    dispatcher.add_sync("util_app_version", [](ipc::CommandCall&) -> Result<Json> {
        return Json(kAppVersion);
    });
    dispatcher.add_sync("util_home_dir", [](ipc::CommandCall&) -> Result<Json> {
        auto home = home_folder();
        return Json(home ? to_utf8_lossy(home->native()) : std::string("/"));
    });
    dispatcher.add_sync("util_local_username", [](ipc::CommandCall&) -> Result<Json> {
        if (auto user = env_text("USER"))
            return Json(*user);
        if (auto user = env_text("USERNAME"))
            return Json(*user);
        return Json("user");
    });
    dispatcher.add_sync("util_ssh_keys", [](ipc::CommandCall&) -> Result<Json> {
        auto home = home_folder();
        return Json(home ? list_private_keys(*home / ".ssh") : std::vector<std::string>());
    });
}

}
