/*
 * Builds the paths of the plugin store, its staging folder and the state file, and decides which
 * ids and relative paths are accepted. The functions for the store and staging folders create what
 * they return, so asking for a path can change the disk. An id is judged by its text, a relative
 * path by where it leads once links are resolved.
 */
#include "plugins/plugin_paths.h"

#include "store/data_dir.h"

#include <algorithm>
#include <system_error>

namespace vantrel::plugins {

namespace fs = std::filesystem;

namespace {

Result<fs::path> data_subfolder(char const* name)
{
    auto data = store::app_data_dir();
    if (!data)
        return fail("app_data_dir: " + data.error());
    auto folder = data.value() / name;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return fail(std::string("create ") + name + " dir: " + error.message());
    return folder;
}

// Whether `path` begins, component by component, with `prefix`.
bool starts_with_components(fs::path const& path, fs::path const& prefix)
{
    // Whole components are compared, so /data/plugins-old does not count as inside /data/plugins,
    // as it would with a plain text prefix.
    auto [prefix_end, path_at] = std::mismatch(prefix.begin(), prefix.end(), path.begin(), path.end());
    return prefix_end == prefix.end();
}

}

bool is_valid_plugin_id(std::string_view id)
{
    if (id.empty() || id == "." || id == "..")
        return false;
    // The length 3 is spelled out because the NUL would otherwise end the set early.
    return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<fs::path> plugin_state_path()
{
    TRY(auto data, store::ensure_app_data_dir());
    return data / "plugins-state.json";
}

Result<fs::path> plugins_dir()
{
    return data_subfolder("plugins");
}

Result<fs::path> plugins_staging_dir()
{
    return data_subfolder("plugins-staging");
}

std::optional<fs::path> resolve_plugin_dir(std::string_view id)
{
    if (!is_valid_plugin_id(id))
        return std::nullopt;
    auto store = plugins_dir();
    if (!store)
        return std::nullopt;
    auto folder = store.value() / fs::path(std::string(id));
    // The id must add exactly one component to the store path; the folder itself need not exist.
    if (folder.parent_path() != store.value())
        return std::nullopt;
    return folder;
}

std::optional<fs::path> contained_regular_file(fs::path const& folder, std::string_view relative)
{
    std::error_code error;
    // Compared with the folder resolved as well, so that a link above the data folder (a
    // home under /var/home, say) does not put every plugin outside its own folder.
    auto const root = fs::canonical(folder, error);
    if (error)
        return std::nullopt;
    // canonical fails for a path that does not exist. An absolute path given as relative replaces
    // the folder in this join, so the prefix test below has to catch it.
    auto const target = fs::canonical(folder / fs::path(std::string(relative)), error);
    if (error || target == root || !starts_with_components(target, root))
        return std::nullopt;
    if (!fs::is_regular_file(target, error))
        return std::nullopt;
    return target;
}

}
