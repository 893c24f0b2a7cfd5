#pragma once

#include <string>

namespace vantrel::gui {

// The page's IPC object, injected at document start into the main view's top frame of our own
// origin only. `token` is this launch's secret: messages without it are refused, so a child
// frame that reaches `window.webkit.messageHandlers` directly gets nothing done.
std::string ipc_bootstrap_script(std::string const& token);

// Opens external links (a "_blank" target, or Ctrl or Shift held) with the system's handler.
std::string link_interception_script();

}
