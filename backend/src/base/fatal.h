#pragma once

#include <string>

namespace vantrel {

// Writes one line to standard error and ends the process with status 101 at once.
[[noreturn]] void fatal_exit(std::string const& message);

}
