#pragma once

// A shell's output as the page sees it: the text on the call's `onData` channel, the end as
// "ssh:shellClosed" with the session id.

#include "ipc/channel.h"
#include "ssh/shell_output.h"

#include <memory>
#include <string>

namespace vantrel::commands {

std::shared_ptr<ssh::ShellOutput> shell_output_to_page(std::shared_ptr<ipc::Channel> channel, std::shared_ptr<ipc::PageLink> page,
    std::string session_id);

}
