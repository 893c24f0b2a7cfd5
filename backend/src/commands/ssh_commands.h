#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// ssh_connect, ssh_disconnect, ssh_get_cwd, ssh_shell, ssh_input, ssh_resize,
// ssh_dispose_shell, ssh_exec, ssh_exec_tool and ssh_exec_input, over the `ssh::SshState` of
// the registry.
void register_ssh_commands(ipc::Dispatcher& dispatcher);

}
