#pragma once

// "plugins-state.json": for each plugin id whether it is enabled and when it was installed.

#include "base/result.h"

#include <functional>
#include <map>
#include <string>

namespace vantrel::plugins {

struct PluginStateEntry {
    bool enabled { true };
    // Whole seconds since the epoch, as decimal text.
    std::string installed_at;

    bool operator==(PluginStateEntry const&) const = default;
};

using PluginStateMap = std::map<std::string, PluginStateEntry>;

// The state map; a missing, unreadable or malformed file (any entry without a boolean
// `enabled` and a string `installedAt`) reads as empty, so every plugin counts as enabled.
PluginStateMap read_plugin_state();

// Serialises the whole map and replaces the file atomically.
Result<Unit> write_plugin_state(PluginStateMap const& map);

// One read, one change and one write of the whole map. A file that exists but does not read
// as a state map is moved aside first, so the rewrite never destroys it.
Result<Unit> change_plugin_state(std::function<void(PluginStateMap&)> const& change);

// The current time in the `installedAt` form; "0" before 1970.
std::string now_string();

}
