#pragma once

// What a running shell is told: typed bytes, a new size, or to end.

#include <cstdint>
#include <string>
#include <variant>

namespace vantrel::ssh {

struct ShellData {
    std::string bytes;
};

struct ShellResize {
    std::uint16_t columns { 80 };
    std::uint16_t rows { 24 };
    std::uint16_t pixel_width { 0 };
    std::uint16_t pixel_height { 0 };
};

struct ShellClose { };

using ShellMsg = std::variant<ShellData, ShellResize, ShellClose>;

// The sending side of one shell's input, as the session entry holds it (`shell_tx`).
// Sending never waits; after the shell ended, messages are dropped without a report.
// Dropping the sender ends the shell, as `ShellClose` does.
class ShellInput {
public:
    virtual ~ShellInput() = default;
    virtual void send(ShellMsg message) = 0;
};

}
