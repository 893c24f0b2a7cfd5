#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// The integrated browser: `browser_create`, `browser_navigate`, `browser_back`,
// `browser_forward`, `browser_reload`, `browser_stop`, `browser_show`, `browser_set_bounds`,
// `browser_close` (through the window's child views) and `browser_can_frame`.
void register_browser_commands(ipc::Dispatcher&);

}
