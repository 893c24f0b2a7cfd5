#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// `util_log_path` (the log file or null), `util_logs` (its last `count` lines) and `util_log`
// (one entry of the page's own reports at its `level`).
void register_log_commands(ipc::Dispatcher&);

}
