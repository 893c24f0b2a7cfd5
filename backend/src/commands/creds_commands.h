#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// `creds_get`, `creds_set`: a host's credentials as the secret-store entry named after its id.
void register_creds_commands(ipc::Dispatcher&);

}
