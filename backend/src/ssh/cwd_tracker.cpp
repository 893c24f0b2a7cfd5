/*
 * Picks the shell's working directory out of raw terminal output. Each byte drives a small state
 * machine whose state outlives the chunk, so a sequence cut in two resumes where it stopped. When
 * a payload ends, it is filed as the chunk's first OSC 7, OSC 0 or OSC 2 report, and later ones of
 * the same kind are ignored. After the last byte these slots are emptied and judged by precedence,
 * not by arrival.
 */
#include "ssh/cwd_tracker.h"

#include "base/hex.h"
#include "base/utf8.h"

#include <cstdint>
#include <utility>

namespace vantrel::ssh {

namespace {

constexpr char escape = '\x1B';
constexpr char bell = '\x07';
constexpr std::string_view file_scheme = "file://";

// A report longer than any path could be is not one; it is dropped rather than kept growing.
constexpr std::size_t payload_limit = 16384;

// The code point that starts at `position` of valid UTF-8 text, and its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t position)
{
    // The lead byte alone decides the length, and the bytes after it are read unchecked, so
    // `position` must be at the start of a character. E2 80 A8, for example, gives 2 << 12 | 0 <<
    // 6 | 0x28 = U+2028 with length 3.
    auto byte = [&](std::size_t offset) { return static_cast<std::uint8_t>(text[position + offset]); };
    std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return { lead, 1 };
    if (lead < 0xE0)
        return { char32_t(lead & 0x1F) << 6 | (byte(1) & 0x3F), 2 };
    if (lead < 0xF0)
        return { char32_t(lead & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), 3 };
    return { char32_t(lead & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 | char32_t(byte(2) & 0x3F) << 6 | (byte(3) & 0x3F), 4 };
}

// Unicode White_Space.
bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text)
{
    while (!text.empty()) {
        auto [c, length] = code_point_at(text, 0);
        if (!is_white_space(c))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Continuation bytes look like 10xxxxxx; stepping back over them finds where the last
        // character starts. For "a" followed by C2 A0, `start` moves from 2 to 1 and both bytes of
        // the no-break space go.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!is_white_space(code_point_at(text, start).first))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

bool has_control_character(std::string_view text)
{
    for (std::size_t position = 0; position < text.size();) {
        // Going by code point keeps a continuation byte from passing for a C1 control: C3 89 is
        // one letter, although 0x89 alone lies in 0x80 to 0x9F.
        auto [c, length] = code_point_at(text, position);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return true;
        position += length;
    }
    return false;
}

// What may be stored: an absolute path that cannot act on a terminal or a command line.
bool is_usable_directory(std::string_view directory)
{
    return !directory.empty() && directory.front() == '/' && !has_control_character(directory);
}

}

std::string decode_percent(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t position = 0; position < text.size(); ++position) {
        // Both digits must lie inside the text, so a trailing "%4" is copied as it is. "%2F" gives
        // 2 * 16 + 15 = 47, a slash.
        if (text[position] == '%' && position + 2 < text.size()) {
            int high = hex_digit_value(text[position + 1]);
            int low = hex_digit_value(text[position + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                position += 2;
                continue;
            }
        }
        bytes.push_back(text[position]);
    }
    // Decoding waits for all the bytes because one character may span several escapes, as in
    // "%C3%A9".
    return to_utf8_lossy(bytes);
}

CwdTracker::CwdTracker(HomeLookup home)
    : m_home(std::move(home))
{
}

std::optional<std::string> CwdTracker::feed(std::string_view chunk)
{
    for (char byte : chunk)
        on_byte(byte);
    // Emptying the slots here makes the next chunk start its own search, while an unfinished
    // payload stays in `m_payload`.
    auto osc7 = std::exchange(m_first_osc7, std::nullopt);
    auto osc0 = std::exchange(m_first_osc0, std::nullopt);
    auto osc2 = std::exchange(m_first_osc2, std::nullopt);
    // The outer optional says that an OSC 7 came, the inner one that it gave a usable path.
    // Without a path the titles still get their turn.
    if (osc7 && *osc7)
        return std::move(*osc7);
    bool stop = false;
    for (auto const* title : { &osc0, &osc2 }) {
        if (!*title)
            continue;
        if (auto directory = title_directory(**title, stop))
            return directory;
        // `stop` tells an unknown home from a title that merely names no directory; only the
        // latter lets the next title be tried.
        if (stop)
            return std::nullopt;
    }
    return std::nullopt;
}

void CwdTracker::on_byte(char byte)
{
    switch (m_state) {
    case State::Text:
        if (byte == escape)
            m_state = State::Escape;
        return;
    case State::Escape:
        // A second ESC restarts the sequence instead of ending it. The backslash of a terminator
        // also lands here and leads back to plain text.
        m_state = byte == ']' ? State::OscNumber : byte == escape ? State::Escape : State::Text;
        return;
    case State::OscNumber:
        if (byte == '0' || byte == '2' || byte == '7') {
            m_osc_number = byte;
            m_state = State::OscSemicolon;
        } else {
            m_state = byte == escape ? State::Escape : State::Text;
        }
        return;
    case State::OscSemicolon:
        // Only one-digit numbers pass: in "ESC ] 2 2 ;" the second 2 is no semicolon, so the
        // sequence is dropped.
        if (byte == ';') {
            m_payload.clear();
            m_payload_too_long = false;
            m_state = State::Payload;
        } else {
            m_state = byte == escape ? State::Escape : State::Text;
        }
        return;
    case State::Payload:
        if (byte == bell || byte == escape) {
            finish_payload();
            // The ESC that ends a payload may already begin the next report, so it counts as an
            // escape too.
            m_state = byte == escape ? State::Escape : State::Text;
        } else if (m_payload.size() < payload_limit) {
            m_payload.push_back(byte);
        } else {
            m_payload_too_long = true;
        }
        return;
    }
}

void CwdTracker::finish_payload()
{
    std::string text = to_utf8_lossy(m_payload);

    if (m_osc_number == '7') {
        // Another scheme is no directory report at all; a later one may still be the first.
        if (!text.starts_with(file_scheme) || m_first_osc7)
            return;
        // The slot is taken before the path is checked, so a malformed or overlong first report
        // still shuts out later OSC 7 reports of this chunk.
        auto& first = m_first_osc7.emplace();
        std::string_view url = std::string_view(text).substr(file_scheme.size());
        std::size_t slash = url.find('/');
        if (m_payload_too_long || slash == std::string_view::npos)
            return;
        // The host before the slash is skipped and not compared with anything.
        std::string directory = decode_percent(url.substr(slash));
        if (is_usable_directory(directory))
            first = std::move(directory);
        return;
    }
    auto& first = m_osc_number == '0' ? m_first_osc0 : m_first_osc2;
    if (first)
        return;
    // A title too long to keep whole stands for one that names no directory.
    first = m_payload_too_long ? std::string() : std::move(text);
}

std::optional<std::string> CwdTracker::title_directory(std::string const& title, bool& stop) const
{
    // The first ": " splits the title, so any later one belongs to the directory.
    std::size_t separator = title.find(": ");
    if (separator == std::string::npos)
        return std::nullopt;
    std::string_view shown = trim_white_space(std::string_view(title).substr(separator + 2));
    if (shown.empty())
        return std::nullopt;
    std::string directory;
    if (shown == "~" || shown.starts_with("~/")) {
        std::optional<std::string> home = m_home ? m_home() : std::nullopt;
        if (!home) {
            stop = true;
            return std::nullopt;
        }
        directory = *home;
        // Dropping only the "~" keeps the slash: home "/home/u" and "~/src" give "/home/u/src".
        directory.append(shown.substr(1));
    } else {
        directory = shown;
    }
    // The check comes after the expansion, so it covers the looked-up home as well.
    if (!is_usable_directory(directory))
        return std::nullopt;
    return directory;
}

}
