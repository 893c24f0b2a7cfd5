#pragma once

// Follows one shell's output for the working-directory reports that shells print themselves:
// OSC 7 ("ESC ] 7 ; file://host/path", path percent-encoded) and the window titles OSC 0 and
// OSC 2 whose text reads "user@host: /dir" or "user@host: ~/dir". A report ends at BEL or at
// ESC (the string terminator ESC \ or any other sequence). A report may be split across
// chunks; its beginning is kept until the rest arrives.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ssh {

// Percent-decoding of a URL path: "%XX" with two hexadecimal digits becomes that byte, any
// other byte (a lone or malformed "%" included) stays; the result is decoded as UTF-8 with
// U+FFFD for invalid sequences.
std::string decode_percent(std::string_view text);

class CwdTracker {
public:
    // The home folder that a leading "~" stands for; asked only when a title needs it, so
    // it may change over the shell's life (a remote home is learned after the start).
    // Nothing (or an empty function) means the home is not known.
    using HomeLookup = std::function<std::optional<std::string>()>;

    explicit CwdTracker(HomeLookup home = {});

    // Reads the next chunk of output (raw bytes, as received) and gives the directory that
    // it reported, if any, judging only the reports that end in this chunk. The first OSC 7
    // decides when it holds a path; otherwise the first OSC 0 title, then the first OSC 2
    // title, whatever their order. A title whose "~" finds no home ends the search. A
    // directory always begins with "/"; relative paths, titles without ": " and paths
    // holding a control character (C0, DEL or C1) give nothing.
    std::optional<std::string> feed(std::string_view chunk);

private:
    enum class State { Text, Escape, OscNumber, OscSemicolon, Payload };

    void on_byte(char byte);
    void finish_payload();
    std::optional<std::string> title_directory(std::string const& title, bool& stop) const;

    HomeLookup m_home;
    State m_state { State::Text };
    char m_osc_number { 0 };
    std::string m_payload;
    bool m_payload_too_long { false };
    // The first OSC 7 of the chunk (its directory, if it gave one) and its first titles.
    std::optional<std::optional<std::string>> m_first_osc7;
    std::optional<std::string> m_first_osc0;
    std::optional<std::string> m_first_osc2;
};

}
