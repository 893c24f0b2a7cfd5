#pragma once

#include "base/result.h"

#include <filesystem>

namespace vantrel::plugins {

// Copies the folder `source` into `destination` (made with its parents): sub-folders by the
// same procedure, regular files with their contents and permission bits (never setuid, setgid
// or sticky). A symbolic link or any other kind of entry stops the copy instead of being
// followed, so a link to an ancestor cannot make the copy endless and a link cannot pull
// files from elsewhere into the plugin. The first error is returned.
Result<Unit> copy_dir_recursive(std::filesystem::path const& source, std::filesystem::path const& destination);

}
