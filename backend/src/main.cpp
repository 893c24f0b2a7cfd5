#include "app/run.h"

#include <csignal>

int main()
{
    // A write to a closed socket or pipe fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return vantrel::run();
}
