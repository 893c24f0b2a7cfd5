#pragma once

// The GUI's own modules in the router's table: window, event, channel, app, opener, process, the
// dialog's file chooser and the clipboard.

#include "config/configuration.h"

#include <functional>

namespace vantrel::gui {

class MainWindow;
class ModuleRouter;
class WebPage;

void add_window_module(ModuleRouter& router, MainWindow& window, AppConfig const& config);
void add_event_module(ModuleRouter& router, WebPage& page);
// "take": the page pulls a channel's messages.
void add_channel_module(ModuleRouter& router, WebPage& page);
void add_app_module(ModuleRouter& router, AppConfig const& config);
void add_opener_module(ModuleRouter& router);
void add_process_module(ModuleRouter& router, std::function<void()> request_restart);
// The file chooser of "dialog", owned by the main window.
void add_dialog_open(ModuleRouter& router, MainWindow& window);
// Reading the system clipboard: what other programs copied, which the page may not read itself.
void add_clipboard_module(ModuleRouter& router);

}
