/*
 * Works out the application's data and log folders from the environment, falling back to the home
 * folder. Paths are only computed until ensure_app_data_dir creates the data folder. The
 * environment is read again on each call, as nothing is cached.
 */
#include "store/data_dir.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace vantrel::store {

namespace {

std::optional<std::filesystem::path> absolute_env(char const* name)
{
    char const* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    if (!value || !*value)
        return std::nullopt;
    std::filesystem::path path(value);
    // Relative values are ignored as the XDG rules say; they would point into the working folder.
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

}

std::optional<std::filesystem::path> home_dir()
{
    if (auto home = absolute_env("HOME"))
        return home;
    // getpwuid answers storage that a later call may overwrite, so the folder is copied into a
    // path at once.
    if (passwd const* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        std::filesystem::path path(entry->pw_dir);
        if (path.is_absolute())
            return path;
    }
    return std::nullopt;
}

Result<std::filesystem::path> app_data_dir()
{
    if (auto data_home = absolute_env("XDG_DATA_HOME"))
        return *data_home / "com.vantrel.app";
    if (auto home = home_dir())
        return *home / ".local" / "share" / "com.vantrel.app";
    return fail("unknown path");
}

Result<std::filesystem::path> app_log_dir()
{
    if (auto state_home = absolute_env("XDG_STATE_HOME"))
        return *state_home / "com.vantrel.app" / "logs";
    if (auto home = home_dir())
        return *home / ".local" / "state" / "com.vantrel.app" / "logs";
    return fail("unknown path");
}

Result<std::filesystem::path> ensure_app_data_dir()
{
    auto dir = app_data_dir();
    if (!dir)
        return fail("app_data_dir: " + dir.error());
    std::error_code error;
    std::filesystem::create_directories(dir.value(), error);
    // A folder that already exists is no error; create_directories then only answers false, so the
    // error code is what tells.
    if (error)
        return fail("create app data dir: " + error.message());
    return dir;
}

}
