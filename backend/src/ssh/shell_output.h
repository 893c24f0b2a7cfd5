#pragma once

// Where a shell's output goes and who hears of its end. The shell knows neither the page nor
// its events; commands/ carries both to the page.

#include "base/resume.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <string>

namespace vantrel::ssh {

class ShellOutput {
public:
    virtual ~ShellOutput() = default;

    // One piece of the shell's text; never blocks. Pieces arrive in the order they were sent.
    virtual void send(std::string text) = 0;

    // Calls `ready` (from any thread) once the reader has taken enough that the shell may
    // read on, or at once when it already has or is gone: the shell's back-pressure.
    virtual void when_ready(std::function<void()> ready) = 0;

    // The reader is gone: nothing sent arrives any more.
    virtual bool is_closed() const = 0;

    // The shell has ended; called once, after its last text.
    virtual void shell_ended() = 0;
};

// Waits until the output can take more.
inline asio::awaitable<void> wait_until_ready(ShellOutput& output)
{
    return resume_on_executor<>([&output](auto resume) { output.when_ready(std::move(resume)); });
}

}
