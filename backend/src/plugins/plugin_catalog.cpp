/*
 * Joins two sources: the plugin folders in the store with their manifests, and a separate state
 * map holding the enabled flag and install time. A folder without a state entry counts as enabled,
 * both when listing and when reading code. Changes to the map go through change_plugin_state, and
 * ids given by callers are first resolved to a folder.
 */
#include "plugins/plugin_catalog.h"

#include "plugins/plugin_manifest.h"
#include "plugins/plugin_paths.h"
#include "plugins/plugin_state.h"
#include "base/utf8.h"
#include "store/file_read.h"

#include <system_error>

namespace vantrel::plugins {

namespace fs = std::filesystem;

namespace {

constexpr char const* invalid_id_text = "Invalid plugin ID";

}

Result<std::vector<InstalledPlugin>> list_plugins()
{
    TRY(auto store, plugins_dir());
    auto const state = read_plugin_state();
    std::vector<InstalledPlugin> plugins;
    std::error_code error;
    fs::directory_iterator entries(store, error);
    // A store that cannot be read gives an empty list, not a failure.
    if (error)
        return plugins;
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            break;
        auto const folder = store / entries->path().filename();
        if (!fs::is_directory(folder, error))
            continue;
        auto manifest = read_manifest_file(folder);
        if (!manifest)
            continue;
        // Stays empty when the manifest has no string "id"; the plugin is listed all the same.
        std::string id;
        if (manifest->is_object())
            if (auto member = manifest->find("id"); member != manifest->end() && member->is_string())
                id = member->get<std::string>();
        auto entry = state.find(id);
        // Without a state entry the install time is the moment of this call and is not saved.
        plugins.push_back(InstalledPlugin {
            folder,
            entry == state.end() ? true : entry->second.enabled,
            entry == state.end() ? now_string() : entry->second.installed_at,
            std::move(*manifest),
        });
    }
    return plugins;
}

Result<Unit> toggle_plugin(std::string const& id, bool enabled)
{
    if (!resolve_plugin_dir(id))
        return fail(invalid_id_text);
    return change_plugin_state([&](PluginStateMap& map) {
        // An existing entry keeps its install time; a new one gets the current time.
        if (auto entry = map.find(id); entry != map.end())
            entry->second.enabled = enabled;
        else
            map[id] = PluginStateEntry { enabled, now_string() };
    });
}

Result<Unit> uninstall_plugin(std::string const& id)
{
    auto folder = resolve_plugin_dir(id);
    if (!folder)
        return fail(invalid_id_text);
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link is removed too. When nothing is
    // there, the state entry is still erased.
    if (fs::exists(fs::symlink_status(*folder, error))) {
        fs::remove_all(*folder, error);
        if (error)
            return fail("remove plugin: " + error.message());
    }
    return change_plugin_state([&](PluginStateMap& map) { map.erase(id); });
}

std::optional<std::string> read_plugin_code(std::string const& id)
{
    auto folder = resolve_plugin_dir(id);
    if (!folder)
        return std::nullopt;
    auto const state = read_plugin_state();
    if (auto entry = state.find(id); entry != state.end() && !entry->second.enabled)
        return std::nullopt;
    auto manifest = read_manifest_file(*folder);
    if (!manifest || !manifest->is_object())
        return std::nullopt;
    auto main = manifest->find("main");
    if (main == manifest->end() || !main->is_string() || main->get_ref<std::string const&>().empty())
        return std::nullopt;
    auto script = contained_regular_file(*folder, main->get<std::string>());
    if (!script)
        return std::nullopt;
    // Refuses a failed read, an absent result and text that is not UTF-8 alike.
    auto text = store::read_whole_file(*script);
    if (!text || !text.value() || !is_valid_utf8(*text.value()))
        return std::nullopt;
    return std::move(*text.value());
}

}
