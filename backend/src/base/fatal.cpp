/*
 * Reports an error and ends the process, skipping destructors and exit handlers.
 */
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace vantrel {

void fatal_exit(std::string const& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

}
