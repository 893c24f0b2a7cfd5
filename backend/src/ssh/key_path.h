#pragma once

#include "base/result.h"

#include <string>

namespace vantrel::ssh {

// A private key may only be read from inside the user's home folder: refuses a path holding a
// NUL byte ("Private key path contains invalid characters") and one that does not lie within
// the home folder ("Private key path must be within the home directory"). Both sides are
// compared in their canonical forms, by whole path components, so that links cannot lead out
// of the home folder and a home folder reached through a link still holds its keys. A path
// that does not resolve is compared as written (a leading "~" is not expanded).
Result<Unit> validate_private_key_path(std::string const& path);

}
