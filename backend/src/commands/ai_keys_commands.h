#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// `ai_keys_get`, `ai_keys_set`: the AI provider key map in the secret store.
void register_ai_keys_commands(ipc::Dispatcher&);

}
