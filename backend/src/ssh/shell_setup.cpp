/*
 * Turns a shell request into terminal settings and one command line. Sizes are replaced by
 * defaults rather than rejected, and variables with unusable keys are left out without an error.
 * The command line is built from the quoted exports, so what reaches the remote shell depends on
 * the key check and the quoting together.
 */
#include "ssh/shell_setup.h"

namespace vantrel::ssh {

namespace {

// An absent value, 0 and 1001 all give the fallback, which is not range-checked itself.
std::uint16_t within_range(std::optional<std::uint16_t> value, std::uint16_t fallback)
{
    return value && *value >= 1 && *value <= 1000 ? *value : fallback;
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}

TerminalSpec resolve_terminal(ShellArgs const& args)
{
    TerminalSpec spec;
    spec.columns = within_range(args.cols, 80);
    spec.rows = within_range(args.rows, 24);
    // Uses the columns already settled above: 120 columns without a width give 960, and 1000
    // columns give 8000.
    spec.pixel_width = within_range(args.width, static_cast<std::uint16_t>(spec.columns * 8));
    spec.pixel_height = within_range(args.height, static_cast<std::uint16_t>(spec.rows * 16));
    spec.terminal_type = args.term_env.value_or("xterm-256color");
    return spec;
}

// The key is put into the command line unquoted, so this check must come before any export is
// built. "_A1" passes, "1A" and "A-B" do not.
bool valid_env_key(std::string const& key)
{
    if (key.empty() || !(key.front() == '_' || is_ascii_letter(key.front())))
        return false;
    for (char c : key) {
        if (!(c == '_' || is_ascii_letter(c) || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::vector<std::string> format_env_exports(std::vector<EnvVar> const& variables)
{
    std::vector<std::string> lines;
    for (auto const& variable : variables) {
        if (!valid_env_key(variable.key))
            continue;
        std::string quoted;
        for (char c : variable.value) {
            // Closes the quoted text, adds an escaped quote and opens it again: it's becomes
            // 'it'\''s'.
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        lines.push_back("export " + variable.key + "='" + quoted + "'");
    }
    return lines;
}

std::string shell_command_line(std::vector<EnvVar> const& variables)
{
    // Comes before the host's variables, so a host variable of the same name overrides it.
    std::string line = "export CLAUDE_CODE_NO_FLICKER=1; ";
    std::string joined;
    for (auto const& export_line : format_env_exports(variables))
        joined += (joined.empty() ? "" : "; ") + export_line;
    if (!joined.empty())
        line += joined + "; ";
    // exec replaces the command's shell, so the exports carry over into the login shell; /bin/sh
    // is used when SHELL is unset or empty.
    line += "exec \"${SHELL:-/bin/sh}\" -l";
    return line;
}

}
