#include "commands/account_commands.h"

#include "account/account_management.h"
#include "account/data_sync.h"
#include "account/sign_in.h"
#include "commands/account_records.h"
#include "commands/state_commands.h"

namespace vantrel::commands {

void register_account_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_async("account_login", with_args(&account::account_login));
    dispatcher.add_async("account_register", with_args(&account::account_register));
    dispatcher.add_async("account_logout", with_state(&account::account_logout));
    dispatcher.add_async("account_status", with_state(&account::account_status));
    dispatcher.add_async("account_set_api_base_url", with_args(&account::account_set_api_base_url));
    dispatcher.add_async("account_ws_url", with_state(&account::account_ws_url));
    dispatcher.add_async("account_pull", with_state(&account::account_pull));
    dispatcher.add_async("account_push", with_args(&account::account_push));
    dispatcher.add_async("account_change_password", with_args(&account::account_change_password));
    dispatcher.add_async("account_delete_account", with_args(&account::account_delete_account));
    dispatcher.add_async("account_verify_email", with_args(&account::account_verify_email));
    dispatcher.add_async("account_resend_verification", with_state(&account::account_resend_verification));
}

}
