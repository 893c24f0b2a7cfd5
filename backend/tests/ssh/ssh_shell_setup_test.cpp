/*
 * Checks, without a server, how a shell request becomes terminal settings and a remote command
 * line. Sizes are resolved to usable values, and environment variables are filtered by name,
 * quoted and exported ahead of the login shell.
 */
#include "ssh/shell_setup.h"

#include <gtest/gtest.h>

namespace vantrel::ssh {
namespace {

// Passing `{}` leaves a field absent, which is not the same as 0 or an empty `term`.
ShellArgs shell_args(std::optional<std::uint16_t> cols, std::optional<std::uint16_t> rows, std::optional<std::uint16_t> width,
    std::optional<std::uint16_t> height, std::optional<std::string> term = std::nullopt)
{
    ShellArgs args;
    args.session_id = "s";
    args.cols = cols;
    args.rows = rows;
    args.width = width;
    args.height = height;
    args.term_env = std::move(term);
    return args;
}

// Sizes from 1 to 1000 are kept; absent, 0 and 1001 fall back to defaults. Default pixels are 8
// per column and 16 per row: 120 by 40 gives 960 by 640. An empty terminal type is kept, and only
// an absent one becomes "xterm-256color".
TEST(ShellSetup, ResolvesTheTerminal)
{
    struct Case {
        ShellArgs args;
        std::uint16_t columns, rows, pixel_width, pixel_height;
        char const* term;
    } const cases[] = {
        { shell_args({}, {}, {}, {}), 80, 24, 640, 384, "xterm-256color" },
        { shell_args(0, 0, 0, 0), 80, 24, 640, 384, "xterm-256color" },
        { shell_args(1001, 1001, 1001, 1001), 80, 24, 640, 384, "xterm-256color" },
        { shell_args(1000, 1, 1000, 1), 1000, 1, 1000, 1, "xterm-256color" },
        // A typical pane is wider than 1000 pixels: the default follows the resolved columns.
        { shell_args(120, 40, 1200, 1100), 120, 40, 960, 640, "xterm-256color" },
        { shell_args(120, 40, {}, {}, "xterm"), 120, 40, 960, 640, "xterm" },
        { shell_args({}, {}, {}, {}, ""), 80, 24, 640, 384, "" },
    };
    for (auto const& c : cases) {
        auto spec = resolve_terminal(c.args);
        EXPECT_EQ(spec.columns, c.columns);
        EXPECT_EQ(spec.rows, c.rows);
        EXPECT_EQ(spec.pixel_width, c.pixel_width);
        EXPECT_EQ(spec.pixel_height, c.pixel_height);
        EXPECT_EQ(spec.terminal_type, c.term);
    }
}

// The "\xC3\x84" case is a non-ASCII letter in UTF-8, which is refused like a leading digit.
TEST(ShellSetup, AcceptsOnlyPortableVariableNames)
{
    for (char const* key : { "PATH", "_x1", "A", "_" })
        EXPECT_TRUE(valid_env_key(key)) << key;
    for (char const* key : { "1A", "MY-VAR", "A B", "\xC3\x84", "", "A=B" })
        EXPECT_FALSE(valid_env_key(key)) << key;
}

// Variables with bad names are dropped without an error. A quote inside a value closes the string,
// adds an escaped quote and reopens it. Duplicates stay in order, so the shell ends up with A=3.
TEST(ShellSetup, BuildsTheCommandLine)
{
    std::string const tail = "exec \"${SHELL:-/bin/sh}\" -l";
    std::string const head = "export CLAUDE_CODE_NO_FLICKER=1; ";
    struct Case {
        std::vector<EnvVar> variables;
        std::string line;
    } const cases[] = {
        { {}, head + tail },
        { { { "1A", "x" }, { "MY-VAR", "y" }, { "", "z" } }, head + tail },
        { { { "FOO", "bar" } }, head + "export FOO='bar'; " + tail },
        { { { "Q", "it's" } }, head + "export Q='it'\\''s'; " + tail },
        { { { "V", "a;b $HOME\nc" } }, head + "export V='a;b $HOME\nc'; " + tail },
        { { { "A", "1" }, { "bad key", "2" }, { "A", "3" } }, head + "export A='1'; export A='3'; " + tail },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell_command_line(c.variables), c.line);
    // Without variables the line is the 33 characters of `head` plus the 27 of `tail`.
    EXPECT_EQ(shell_command_line({}).size(), 60u);
}

}
}
