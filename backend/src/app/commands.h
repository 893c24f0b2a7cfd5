#pragma once

#include "base/state_registry.h"
#include "config/configuration.h"
#include "ipc/dispatcher.h"

namespace vantrel {

// The shared state objects in their start values, in the order the commands expect them.
void register_states(StateRegistry& states);

// Every backend command of the application that needs no configuration.
void register_all_commands(ipc::Dispatcher& dispatcher);

// The commands that answer from the build's configuration, once it is built.
void register_configured_commands(ipc::Dispatcher& dispatcher, AppConfig const& config);

}
