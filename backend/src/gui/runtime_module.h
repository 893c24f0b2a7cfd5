#pragma once

// A module of "plugin:<name>|<command>" commands that runs on the runtime and is given to the
// GUI by the application's assembly: the GUI routes to it without knowing what it does.

#include "base/result.h"
#include "ipc/channel.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

namespace vantrel::gui {

struct RuntimeModule {
    std::string name;
    // Runs on the runtime; the reply finds its way back to the page by itself. `page` turns the
    // channels of the call into senders.
    std::function<asio::awaitable<Result<Json>>(std::string command, Json args, std::shared_ptr<ipc::PageLink> page)> run;
    // Main thread: the page started a new document, which cannot use what the old one opened.
    std::function<void()> page_replaced;
};

}
