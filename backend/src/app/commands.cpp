#include "app/commands.h"

#include "app/account_state.h"
#include "commands/util_commands.h"

namespace vantrel {

void register_states(StateRegistry& states)
{
    states.manage(std::make_shared<AccountState>());
}

void register_all_commands(ipc::Dispatcher& dispatcher)
{
    commands::register_util_commands(dispatcher);
}

}
