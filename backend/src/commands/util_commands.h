#pragma once

#include "ipc/dispatcher.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::commands {

// `ping`, `util_app_version`, `util_home_dir`, `util_local_username`, `util_ssh_keys`.
void register_util_commands(ipc::Dispatcher&);

// The private-key files of an SSH folder, sorted by path bytes.
std::vector<std::string> list_private_keys(std::filesystem::path const& ssh_folder);

}
