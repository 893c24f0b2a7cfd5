#pragma once

#include "app/app_context.h"
#include "ipc/dispatcher.h"

namespace vantrel::gui {

// Opens the window "main" and runs the event loop on the calling thread until the application
// quits. A failure to start exits the process with status 101 and one line on stderr.
int run_gui(AppContext context, ipc::Dispatcher& dispatcher);

}
