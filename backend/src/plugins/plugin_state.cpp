/*
 * Keeps the plugin state map in one JSON file. Loading tells an absent file from one that is there
 * but unusable; read_plugin_state drops that difference, while change_plugin_state uses it to
 * decide whether the file must be moved aside before the rewrite. One lock spans the load, the
 * change and the write, so concurrent changes do not undo each other; plain reads take no lock.
 */
#include "plugins/plugin_state.h"

#include "base/json.h"
#include "plugins/plugin_paths.h"
#include "store/atomic_file.h"
#include "store/file_read.h"
#include "store/json_text.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace vantrel::plugins {

namespace {

enum class StateFile {
    Absent,
    Readable,
    Unreadable,
};

struct LoadedState {
    PluginStateMap map;
    StateFile file { StateFile::Absent };
};

// One malformed entry rejects the whole map, so that a change moves the file aside instead of
// rewriting it without that entry. Further members of an entry are ignored and do not survive the
// next write.
std::optional<PluginStateMap> parse_state(std::string const& text)
{
    // A member given twice inside an entry (or an id given twice) spoils the whole map.
    auto json = store::read_json(text, store::DuplicateMembers::Refused);
    if (!json || !json.value().is_object())
        return std::nullopt;
    PluginStateMap map;
    for (auto const& [id, value] : json.value().items()) {
        if (!value.is_object())
            return std::nullopt;
        auto enabled = value.find("enabled");
        auto installed_at = value.find("installedAt");
        if (enabled == value.end() || !enabled->is_boolean() || installed_at == value.end() || !installed_at->is_string())
            return std::nullopt;
        map[id] = PluginStateEntry { enabled->get<bool>(), installed_at->get<std::string>() };
    }
    return map;
}

LoadedState load_state()
{
    auto path = plugin_state_path();
    // Without a path the file counts as absent; write_plugin_state looks the path up again and
    // reports the failure itself.
    if (!path)
        return {};
    auto text = store::read_whole_file(path.value());
    if (text && !text.value())
        return {};
    if (text)
        if (auto map = parse_state(*text.value()))
            return { std::move(*map), StateFile::Readable };
    // A failed read and text that parse_state rejects both end here.
    return { {}, StateFile::Unreadable };
}

}

PluginStateMap read_plugin_state()
{
    return load_state().map;
}

// Takes no lock itself: a caller must keep other writers out, as change_plugin_state does, because
// leftover temporaries are removed before the write.
Result<Unit> write_plugin_state(PluginStateMap const& map)
{
    TRY(auto path, plugin_state_path());
    Json json = Json::object();
    for (auto const& [id, entry] : map)
        json[id] = Json { { "enabled", entry.enabled }, { "installedAt", entry.installed_at } };
    auto text = store::write_json(json, store::JsonStyle::Pretty);
    if (!text)
        return fail("serialize state: " + text.error());
    // Every writer holds the state lock, so no other write of the file is under way.
    store::remove_stale_temporaries(path);
    if (auto written = store::write_file_atomically(path, text.value(), store::FileMode::Default); !written)
        return fail("write plugins-state.json: " + written.error());
    return Unit {};
}

Result<Unit> change_plugin_state(std::function<void(PluginStateMap&)> const& change)
{
    // Installs run on the blocking pool, toggles on the window's thread.
    static std::mutex state_lock;
    // The mutex is not recursive, so the callback must not call change_plugin_state again.
    std::lock_guard lock(state_lock);
    auto loaded = load_state();
    if (loaded.file == StateFile::Unreadable) {
        TRY(auto path, plugin_state_path());
        // If the move fails, the function returns here and the old file is not overwritten.
        TRY_OK(store::keep_aside(path, "the plugin state file could not be read"));
    }
    change(loaded.map);
    return write_plugin_state(loaded.map);
}

std::string now_string()
{
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? "0" : std::to_string(seconds);
}

}
