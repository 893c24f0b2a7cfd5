#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// The account_* commands: sign-in, data sync and account management against the account
// service. Each answers one JSON object (or, for status and the WebSocket address, a value).
void register_account_commands(ipc::Dispatcher&);

}
