#pragma once

#include "commands/ai_keys_commands.h"
#include "commands/creds_commands.h"
#include "commands/hosts_commands.h"
#include "ipc/dispatcher.h"

namespace vantrel::commands {

// Every command over the host list and the secret store.
inline void register_store_commands(ipc::Dispatcher& dispatcher)
{
    register_hosts_commands(dispatcher);
    register_creds_commands(dispatcher);
    register_ai_keys_commands(dispatcher);
}

}
