#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// The plugin store (`plugins_list`, `plugins_install`, `plugins_install_from_buffer`,
// `plugins_toggle`, `plugins_uninstall`, `plugins_read_code`) and `plugins_exec_via_sftp`.
void register_plugins_commands(ipc::Dispatcher&);

}
