#pragma once

// A shell on this machine as the session entry sees it: `ShellMsg` turned into calls on the
// running `LocalShell`, and the session's `cwd` cell as the shell's working directory.

#include "base/result.h"
#include "ssh/shell_msg.h"
#include "ssh/shell_output.h"
#include "ssh/shell_setup.h"
#include "base/text_cell.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::ssh {

struct LocalShellStart {
    std::optional<std::string> shell_path;
    TerminalSpec terminal;
    std::vector<EnvVar> environment;
    std::shared_ptr<ShellOutput> output;
    SharedTextCell cwd;
};

// Starts the local shell; its failure text is the page's error as it stands.
Result<std::unique_ptr<ShellInput>> start_local_shell(LocalShellStart start);

}
