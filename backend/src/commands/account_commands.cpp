#include "commands/account_commands.h"

#include "account/account_management.h"
#include "account/data_sync.h"
#include "account/sign_in.h"
#include "commands/account_records.h"

namespace vantrel::commands {

namespace {

using account::AccountState;

asio::awaitable<Result<Json>> account_login(ipc::CommandCall call)
{
    auto args = call.args.get<account::LoginArgs>("args");
    co_return co_await account::account_login(call.state<AccountState>(), std::move(args));
}

asio::awaitable<Result<Json>> account_register(ipc::CommandCall call)
{
    auto args = call.args.get<account::RegisterArgs>("args");
    co_return co_await account::account_register(call.state<AccountState>(), std::move(args));
}

asio::awaitable<Result<Json>> account_logout(ipc::CommandCall call)
{
    co_return co_await account::account_logout(call.state<AccountState>());
}

asio::awaitable<Result<Json>> account_status(ipc::CommandCall call)
{
    co_return co_await account::account_status(call.state<AccountState>());
}

asio::awaitable<Result<Json>> account_set_api_base_url(ipc::CommandCall call)
{
    auto args = call.args.get<account::SetApiBaseArgs>("args");
    co_return co_await account::account_set_api_base_url(call.state<AccountState>(), std::move(args));
}

asio::awaitable<Result<Json>> account_ws_url(ipc::CommandCall call)
{
    co_return co_await account::account_ws_url(call.state<AccountState>());
}

asio::awaitable<Result<Json>> account_pull(ipc::CommandCall call)
{
    co_return co_await account::account_pull(call.state<AccountState>());
}

asio::awaitable<Result<Json>> account_push(ipc::CommandCall call)
{
    auto args = call.args.get<account::PushArgs>("args");
    co_return co_await account::account_push(call.state<AccountState>(), std::move(args));
}

asio::awaitable<Result<Json>> account_change_password(ipc::CommandCall call)
{
    auto args = call.args.get<account::ChangePasswordArgs>("args");
    co_return co_await account::account_change_password(call.state<AccountState>(), std::move(args));
}

asio::awaitable<Result<Json>> account_delete_account(ipc::CommandCall call)
{
    auto args = call.args.get<account::DeleteAccountArgs>("args");
    co_return co_await account::account_delete_account(call.state<AccountState>(), std::move(args));
}

asio::awaitable<Result<Json>> account_verify_email(ipc::CommandCall call)
{
    auto args = call.args.get<account::VerifyArgs>("args");
    co_return co_await account::account_verify_email(call.state<AccountState>(), std::move(args));
}

asio::awaitable<Result<Json>> account_resend_verification(ipc::CommandCall call)
{
    co_return co_await account::account_resend_verification(call.state<AccountState>());
}

}

void register_account_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_async("account_login", account_login);
    dispatcher.add_async("account_register", account_register);
    dispatcher.add_async("account_logout", account_logout);
    dispatcher.add_async("account_status", account_status);
    dispatcher.add_async("account_set_api_base_url", account_set_api_base_url);
    dispatcher.add_async("account_ws_url", account_ws_url);
    dispatcher.add_async("account_pull", account_pull);
    dispatcher.add_async("account_push", account_push);
    dispatcher.add_async("account_change_password", account_change_password);
    dispatcher.add_async("account_delete_account", account_delete_account);
    dispatcher.add_async("account_verify_email", account_verify_email);
    dispatcher.add_async("account_resend_verification", account_resend_verification);
}

}
