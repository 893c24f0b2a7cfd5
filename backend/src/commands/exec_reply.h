#pragma once

#include "base/json.h"
#include "ssh/exec_result.h"

namespace vantrel::commands {

// The reply of a one-shot command: {"stdout", "stderr", "code"}, or {"error"}.
Json exec_reply(ssh::ExecResult const& result);

}
