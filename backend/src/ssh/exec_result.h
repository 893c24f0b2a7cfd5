#pragma once

// The outcome of one command run to its end, on the local machine or on a host: the page
// receives it as {"stdout", "stderr", "code"} or, on failure, as {"error"}.

#include "base/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::ssh {

struct ExecOutput {
    std::string standard_output;  // "stdout", valid UTF-8
    std::string standard_error;   // "stderr", valid UTF-8
    std::int32_t code { 0 };      // "code"
};

// A failure's text is the "error" of the reply.
using ExecResult = Result<ExecOutput>;

// Bytes kept of each output stream of one command.
inline constexpr std::size_t exec_output_cap = 5'242'880;

// "Command timed out after {} seconds", whole seconds rounded down.
inline std::string exec_timeout_message(std::chrono::milliseconds timeout)
{
    return "Command timed out after " + std::to_string(timeout.count() / 1000) + " seconds";
}

}
