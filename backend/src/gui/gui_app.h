#pragma once

#include "config/app_context.h"
#include "gui/runtime_module.h"
#include "ipc/dispatcher.h"
#include "store/dropped_files.h"

#include <functional>
#include <vector>

namespace vantrel::gui {

enum class GuiEnding {
    Quit,
    // The page asked for the application to start again (after an update).
    Restart,
};

// Opens the window "main" and runs the event loop on the calling thread until the application
// quits; when it returns, the page takes no more messages. `page_replaced` runs on the main
// thread whenever the page starts a new document, which cannot use what the old one opened.
// The paths of files dropped on the window are handed out to the page through `dropped`.
// A failure to start exits the process with status 101 and one line on stderr.
GuiEnding run_gui(AppContext context, ipc::Dispatcher& dispatcher, std::vector<RuntimeModule> modules, std::function<void()> page_replaced, store::DroppedFiles& dropped);

}
