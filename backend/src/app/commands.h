#pragma once

#include "base/state_registry.h"
#include "ipc/dispatcher.h"

namespace vantrel {

// The shared state objects in their start values, in the order the commands expect them.
void register_states(StateRegistry& states);

// Every backend command of the application.
void register_all_commands(ipc::Dispatcher& dispatcher);

}
