/*
 * Fills the state registry and the command dispatcher before the GUI starts. At start-up, run_with
 * calls register_states first and builds the dispatcher over that same registry; it then adds the
 * commands that need no configuration, and the configured ones once the context has been built.
 */
#include "app/commands.h"

#include "account/account_state.h"
#include "commands/account_commands.h"
#include "commands/ai_provider_commands.h"
#include "commands/browser_commands.h"
#include "commands/page_fetch_commands.h"
#include "commands/plugins_commands.h"
#include "commands/local_file_commands.h"
#include "commands/sftp_commands.h"
#include "commands/ssh_commands.h"
#include "commands/store_commands.h"
#include "commands/update_schedule_commands.h"
#include "commands/util_commands.h"
#include "commands/util_log_commands.h"
#include "sftp/sftp_state.h"
#include "store/dropped_files.h"
#include "ssh/ssh_state.h"

namespace vantrel {

void register_states(StateRegistry& states)
{
    // The page-reload and shutdown code in run.cpp looks up the SSH, SFTP and dropped-file states
    // by type, so they must be registered before either can run.
    states.manage(std::make_shared<ssh::SshState>());
    states.manage(std::make_shared<sftp::SftpState>());
    states.manage(std::make_shared<store::DroppedFiles>());
    states.manage(std::make_shared<account::AccountState>());
}

void register_all_commands(ipc::Dispatcher& dispatcher)
{
    // The command-table tool calls this function too, so a group added here also appears in the
    // table it prints. The "http" and "updater" modules are not registered here: run.cpp hands
    // them to the GUI.
    commands::register_store_commands(dispatcher);
    commands::register_util_commands(dispatcher);
    commands::register_log_commands(dispatcher);
    commands::register_ssh_commands(dispatcher);
    commands::register_sftp_commands(dispatcher);
    commands::register_local_file_commands(dispatcher);
    commands::register_account_commands(dispatcher);
    commands::register_browser_commands(dispatcher);
    commands::register_plugins_commands(dispatcher);
}

void register_configured_commands(ipc::Dispatcher& dispatcher, AppConfig const& config)
{
    commands::register_ai_provider_commands(dispatcher, config.ai_providers);
    commands::register_page_fetch_commands(dispatcher, config.page_fetch_loopback);
    commands::register_update_schedule_commands(dispatcher, config.updater);
}

}
