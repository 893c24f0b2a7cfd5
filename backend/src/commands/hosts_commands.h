#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// `hosts_load`, `hosts_save`.
void register_hosts_commands(ipc::Dispatcher&);

}
