#pragma once

// A module of "plugin:<name>|<command>" commands that runs on the runtime and is given to the
// GUI by the application's assembly: the GUI routes to it without knowing what it does.

#include "base/result.h"
#include "ipc/json.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <string>

namespace vantrel::gui {

struct RuntimeModule {
    std::string name;
    // Runs on the runtime; the reply finds its way back to the page by itself.
    std::function<asio::awaitable<Result<Json>>(std::string command, Json args)> run;
    // Main thread: the page started a new document, which cannot use what the old one opened.
    std::function<void()> page_replaced;
};

}
