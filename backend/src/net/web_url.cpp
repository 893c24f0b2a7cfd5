/*
 * Parses an absolute URL into a WebUrl and writes it back in normal form, closely following the
 * WHATWG URL rules. preprocess strips the input, then Parser moves one position forward through
 * scheme, authority, path, query and fragment, each step handing over to the next. Whether the
 * scheme is special decides much of the rest: backslashes count as slashes, a host is required
 * except for file, and hosts are read as domains or IP addresses. Each part is stored already
 * escaped, so href only has to join them.
 */
#include "net/web_url.h"

#include <idn2.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace vantrel::net {

namespace {

constexpr char kRelativeWithoutBase[] = "relative URL without a base";
constexpr char kEmptyHost[] = "empty host";
constexpr char kInvalidPort[] = "invalid port number";
constexpr char kInvalidIpv4[] = "invalid IPv4 address";
constexpr char kInvalidIpv6[] = "invalid IPv6 address";
constexpr char kInvalidDomainCharacter[] = "invalid domain character";
constexpr char kInvalidIdn[] = "invalid international domain name";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_value(char c) { return is_digit(c) ? c - '0' : to_lower(c) - 'a' + 10; }

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = to_lower(c);
    return out;
}

// The percent-encode sets, each a superset of the one before it.
enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
};

// Bytes outside printable ASCII are escaped in every set, so the sets differ only in the
// punctuation listed here. SpecialQuery differs from Query by the apostrophe alone.
bool needs_encoding(unsigned char c, EncodeSet set)
{
    if (c < 0x20 || c > 0x7e)
        return true;
    auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return in(" \"<>`");
    case EncodeSet::Query:
        return in(" \"#<>");
    case EncodeSet::SpecialQuery:
        return in(" \"#<>'");
    case EncodeSet::Path:
        return in(" \"<>`#?{}");
    case EncodeSet::Userinfo:
        return in(" \"<>`#?{}/:;=@[\\]^|");
    }
    return false;
}

// Escapes byte by byte, so "é" in UTF-8 becomes "%C3%A9". "%" is in none of the sets, which keeps
// escapes already in the input from being escaped twice.
void append_encoded(std::string& out, char c, EncodeSet set)
{
    auto const byte = static_cast<unsigned char>(c);
    if (!needs_encoding(byte, set)) {
        out.push_back(c);
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

// A "%" without two hex digits after it is kept as it stands; in a domain it is rejected later as
// a forbidden character.
std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

// "file" is special but has no default port, so it needs its own test.
bool is_special(std::string_view scheme)
{
    return default_port(scheme) || scheme == "file";
}

// IPv4 -----------------------------------------------------------------------------------------

std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto const dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// A part of an IPv4 address: decimal, octal with a leading 0, hex with a leading 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part)
{
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    // Reached when only the prefix was there: "0x" counts as zero. parse_ipv4 rejects a wholly
    // empty part before calling this.
    if (part.empty())
        return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int digit;
        if (radix == 16 && is_hex(c))
            digit = hex_value(c);
        else if (is_digit(c) && c - '0' < radix)
            digit = c - '0';
        else
            return std::nullopt;
        value = value * radix + digit;
        if (value > 0xffffffffull * 256)
            value = 0xffffffffull * 256; // stays too large without overflowing
    }
    return value;
}

bool ends_in_a_number(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    auto const last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return fail(kInvalidIpv4);
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = part.empty() ? std::nullopt : ipv4_number(part);
        if (!number)
            return fail(kInvalidIpv4);
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return fail(kInvalidIpv4);
    // The last number fills all the bytes the others leave: below 2^32 when alone, below 2^24
    // after one other, and below 256 as the fourth.
    if (numbers.back() >= (1ull << (8 * (5 - numbers.size()))))
        return fail(kInvalidIpv4);
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "."
        + std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// IPv6 -----------------------------------------------------------------------------------------

Result<std::string> parse_ipv6(std::string_view input)
{
    // `piece` counts the 16-bit pieces filled so far, and `compress` remembers the index just
    // after "::". Zeros are left in place at first and moved to the right spot once the number of
    // pieces is known.
    std::array<std::uint16_t, 8> address {};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t i = 0;
    // Reads past the end yield NUL, which matches none of the tests, so the lookahead needs no
    // bounds checks.
    auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
    if (at(i) == ':') {
        if (at(i + 1) != ':')
            return fail(kInvalidIpv6);
        i += 2;
        // The "::" itself takes one piece, since it stands for at least one zero.
        compress = ++piece;
    }
    while (i < input.size()) {
        if (piece == 8)
            return fail(kInvalidIpv6);
        if (at(i) == ':') {
            if (compress)
                return fail(kInvalidIpv6);
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_hex(at(i))) {
            value = value * 16 + hex_value(at(i));
            ++i;
            ++length;
        }
        // The digits just read belong to a dotted IPv4 tail, so they are given back and read again
        // as decimal.
        if (at(i) == '.') {
            if (length == 0)
                return fail(kInvalidIpv6);
            i -= length;
            // The tail fills two pieces, so at most six may come before it.
            if (piece > 6)
                return fail(kInvalidIpv6);
            int seen = 0;
            while (i < input.size()) {
                int octet = -1;
                if (seen > 0) {
                    if (at(i) == '.' && seen < 4)
                        ++i;
                    else
                        return fail(kInvalidIpv6);
                }
                if (!is_digit(at(i)))
                    return fail(kInvalidIpv6);
                while (is_digit(at(i))) {
                    int const digit = at(i) - '0';
                    if (octet == -1)
                        octet = digit;
                    else if (octet == 0)
                        return fail(kInvalidIpv6);
                    else
                        octet = octet * 10 + digit;
                    if (octet > 255)
                        return fail(kInvalidIpv6);
                    ++i;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 256 + octet);
                ++seen;
                if (seen == 2 || seen == 4)
                    ++piece;
            }
            if (seen != 4)
                return fail(kInvalidIpv6);
            break;
        }
        if (at(i) == ':') {
            ++i;
            // A single colon at the end has no piece after it. In "1::" the second colon is still
            // there, so the loop goes on and treats it as the compression.
            if (i >= input.size())
                return fail(kInvalidIpv6);
        } else if (i < input.size()) {
            return fail(kInvalidIpv6);
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces after "::" to the end, last one first. For "1::2" the array holds 1, 0,
        // 2 with `compress` at 2 and `piece` at 3, so one swap puts the 2 at index 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail(kInvalidIpv6);
    }
    // The first longest run of two or more zero pieces is written "::".
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t start = 0; start < 8;) {
        std::size_t end = start;
        while (end < 8 && address[end] == 0)
            ++end;
        // Starting from a best length of 1 leaves a lone zero written as "0", and the strict
        // comparison keeps the earlier of two equal runs.
        if (end - start > best_length) {
            best_start = start;
            best_length = end - start;
        }
        start = end == start ? start + 1 : end;
    }
    std::string out = "[";
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t k = 0; k < 8; ++k) {
        if (k == best_start) {
            // After an earlier piece one colon is already written, so one more completes the "::";
            // at the start both are needed.
            out += k == 0 ? "::" : ":";
            k += best_length - 1;
            continue;
        }
        std::string hex;
        for (int shift = 12; shift >= 0; shift -= 4)
            hex.push_back(digits[(address[k] >> shift) & 15]);
        // Drops leading zeros but keeps the last digit, so "0000" becomes "0" and "00a1" becomes
        // "a1".
        out += hex.substr(std::min(hex.find_first_not_of('0'), std::size_t(3)));
        if (k != 7)
            out.push_back(':');
    }
    return out + "]";
}

// Hosts ----------------------------------------------------------------------------------------

bool is_forbidden_host_code_point(char c)
{
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<'
        || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

bool is_forbidden_domain_code_point(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || byte < 0x20 || byte == 0x7f || c == '%';
}

// ASCII names are only lowered and do not pass through libidn2. For others, IDN2_NONTRANSITIONAL
// keeps characters such as "ß" distinct instead of mapping them to "ss".
Result<std::string> domain_to_ascii(std::string const& domain)
{
    bool ascii = true;
    for (char c : domain)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return ascii_lower(domain);
    char* converted = nullptr;
    if (idn2_to_ascii_8z(domain.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
        return fail(kInvalidIdn);
    std::string out = converted;
    idn2_free(converted);
    return out;
}

// Takes one of three routes: brackets mean IPv6 for any scheme, a scheme that is not special gets
// an opaque host that is only escaped, and the rest are domains or IPv4 addresses.
Result<std::string> parse_host(std::string_view input, bool special)
{
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']')
            return fail(kInvalidIpv6);
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special) {
        std::string out;
        for (char c : input) {
            if (is_forbidden_host_code_point(c))
                return fail(kInvalidDomainCharacter);
            append_encoded(out, c, EncodeSet::C0Control);
        }
        return out;
    }
    TRY(auto ascii, domain_to_ascii(percent_decode(input)));
    std::string const& domain = ascii;
    if (domain.empty())
        return fail(kEmptyHost);
    for (char c : domain)
        if (is_forbidden_domain_code_point(c))
            return fail(kInvalidDomainCharacter);
    // A domain that ends in a number is never kept as a name; it either parses as IPv4 or the
    // whole URL fails.
    if (ends_in_a_number(domain))
        return parse_ipv4(domain);
    return domain;
}

// Paths ----------------------------------------------------------------------------------------

bool is_single_dot(std::string_view segment)
{
    return segment == "." || ascii_lower(segment) == "%2e";
}

// Escaped dots count too, so "%2e%2E" climbs a level just as ".." does.
bool is_double_dot(std::string_view segment)
{
    auto const text = ascii_lower(segment);
    return text == ".." || text == ".%2e" || text == "%2e." || text == "%2e%2e";
}

// Accepts "C:" and "C|". With `normalized_only` just the colon form counts, which is what
// path_then_rest stores.
bool is_windows_drive_letter(std::string_view text, bool normalized_only = false)
{
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || (!normalized_only && text[1] == '|'));
}

// Holds the input, the read position and the URL being built. The steps append to `m_url`, so one
// Parser serves one call of run().
class Parser {
public:
    explicit Parser(std::string input) : m_input(std::move(input)) { }

    // Without a valid scheme the input could only be relative, and no base is available, so each
    // such case gives the same error.
    Result<WebUrl> run()
    {
        if (m_input.empty() || !is_alpha(m_input[0]))
            return fail(kRelativeWithoutBase);
        auto const colon = m_input.find(':');
        if (colon == std::string::npos)
            return fail(kRelativeWithoutBase);
        for (std::size_t i = 0; i < colon; ++i) {
            char const c = m_input[i];
            if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
                return fail(kRelativeWithoutBase);
        }
        m_url.scheme = ascii_lower(std::string_view(m_input).substr(0, colon));
        m_pos = colon + 1;
        // Has to be set before any slash is tested, because is_slash reads it.
        m_special = is_special(m_url.scheme);
        if (m_url.scheme == "file")
            return file();
        if (m_special) {
            // "http:example.test", "http:/example.test" and "http:\\example.test" all name the host.
            while (m_pos < m_input.size() && is_slash(m_input[m_pos]))
                ++m_pos;
            return authority();
        }
        if (rest().starts_with("//")) {
            m_pos += 2;
            return authority();
        }
        // A path without "//" leaves `host` unset, which href later tells apart from an empty
        // host.
        if (rest().starts_with("/"))
            return path_then_rest();
        return opaque_path();
    }

private:
    std::string_view rest() const { return std::string_view(m_input).substr(m_pos); }
    bool is_slash(char c) const { return c == '/' || (m_special && c == '\\'); }
    bool ends_authority(char c) const { return is_slash(c) || c == '?' || c == '#'; }

    Result<WebUrl> authority()
    {
        std::size_t end = m_pos;
        while (end < m_input.size() && !ends_authority(m_input[end]))
            ++end;
        std::string_view authority = std::string_view(m_input).substr(m_pos, end - m_pos);
        m_pos = end;
        // The last "@" ends the user information, so "a@b@host" has the user name "a%40b". The
        // name ends at the first colon, and later colons in the password are escaped.
        auto const at = authority.rfind('@');
        if (at != std::string_view::npos) {
            auto const userinfo = authority.substr(0, at);
            auto const colon = userinfo.find(':');
            for (char c : userinfo.substr(0, colon))
                append_encoded(m_url.username, c, EncodeSet::Userinfo);
            if (colon != std::string_view::npos)
                for (char c : userinfo.substr(colon + 1))
                    append_encoded(m_url.password, c, EncodeSet::Userinfo);
            authority.remove_prefix(at + 1);
            if (authority.empty())
                return fail(kEmptyHost);
        }
        // A colon inside brackets belongs to an IPv6 address.
        std::size_t colon = std::string_view::npos;
        bool inside_brackets = false;
        for (std::size_t i = 0; i < authority.size(); ++i) {
            if (authority[i] == '[')
                inside_brackets = true;
            else if (authority[i] == ']')
                inside_brackets = false;
            else if (authority[i] == ':' && !inside_brackets) {
                colon = i;
                break;
            }
        }
        auto const host_text = authority.substr(0, colon);
        if (host_text.empty() && m_special)
            return fail(kEmptyHost);
        if (host_text.empty() && colon != std::string_view::npos)
            return fail(kEmptyHost);
        auto host = parse_host(host_text, m_special);
        if (!host)
            return fail(host.error());
        m_url.host = host.take();
        if (colon != std::string_view::npos) {
            auto const port = authority.substr(colon + 1);
            if (!port.empty()) {
                std::uint32_t value = 0;
                for (char c : port) {
                    if (!is_digit(c))
                        return fail(kInvalidPort);
                    // Checked after each digit, so a long run of digits fails before the value can
                    // overflow. Leading zeros are harmless: "0080" is 80.
                    value = value * 10 + static_cast<std::uint32_t>(c - '0');
                    if (value > 65535)
                        return fail(kInvalidPort);
                }
                if (default_port(m_url.scheme) != value)
                    m_url.port = static_cast<std::uint16_t>(value);
            }
        }
        return path_then_rest();
    }

    Result<WebUrl> file()
    {
        m_url.host = "";
        if (m_pos + 1 < m_input.size() && is_slash(m_input[m_pos]) && is_slash(m_input[m_pos + 1])) {
            m_pos += 2;
            std::size_t end = m_pos;
            while (end < m_input.size() && !ends_authority(m_input[end]))
                ++end;
            auto const host_text = std::string_view(m_input).substr(m_pos, end - m_pos);
            if (!is_windows_drive_letter(host_text)) {
                m_pos = end;
                if (!host_text.empty()) {
                    auto host = parse_host(host_text, true);
                    if (!host)
                        return fail(host.error());
                    m_url.host = host.value() == "localhost" ? "" : host.take();
                }
            }
        }
        return path_then_rest();
    }

    Result<WebUrl> opaque_path()
    {
        // This path has no segments, so dots are not resolved and spaces stay: "mailto:a b" keeps
        // its path "a b".
        while (m_pos < m_input.size() && m_input[m_pos] != '?' && m_input[m_pos] != '#')
            append_encoded(m_url.path, m_input[m_pos++], EncodeSet::C0Control);
        return query_and_fragment();
    }

    Result<WebUrl> path_then_rest()
    {
        std::vector<std::string> segments;
        bool const has_path = m_pos < m_input.size() && is_slash(m_input[m_pos]);
        if (m_special || has_path) {
            if (has_path)
                ++m_pos;
            std::string segment;
            while (true) {
                bool const at_end = m_pos >= m_input.size() || m_input[m_pos] == '?' || m_input[m_pos] == '#';
                if (at_end || is_slash(m_input[m_pos])) {
                    bool const last = at_end;
                    if (is_double_dot(segment)) {
                        // Going up from the root does nothing, and a file URL does not climb above
                        // its drive letter.
                        if (!segments.empty() && !(m_url.scheme == "file" && segments.size() == 1 && is_windows_drive_letter(segments[0], true)))
                            segments.pop_back();
                        // A final ".." or "." leaves an empty segment so that the trailing slash
                        // survives: "/a/b/.." becomes "/a/", not "/a".
                        if (last)
                            segments.emplace_back();
                    } else if (is_single_dot(segment)) {
                        if (last)
                            segments.emplace_back();
                    } else {
                        // Only the first segment of a file path can be a drive, and "C|" is
                        // rewritten as "C:".
                        if (m_url.scheme == "file" && segments.empty() && is_windows_drive_letter(segment))
                            segment[1] = ':';
                        segments.push_back(segment);
                    }
                    segment.clear();
                    if (at_end)
                        break;
                    ++m_pos;
                    continue;
                }
                append_encoded(segment, m_input[m_pos++], EncodeSet::Path);
            }
        }
        for (auto const& segment : segments)
            m_url.path += "/" + segment;
        return query_and_fragment();
    }

    Result<WebUrl> query_and_fragment()
    {
        // A bare "?" stores an empty query instead of none, so href writes the "?" back. The
        // fragment below works the same way.
        if (m_pos < m_input.size() && m_input[m_pos] == '?') {
            ++m_pos;
            std::string query;
            auto const set = m_special ? EncodeSet::SpecialQuery : EncodeSet::Query;
            while (m_pos < m_input.size() && m_input[m_pos] != '#')
                append_encoded(query, m_input[m_pos++], set);
            m_url.query = std::move(query);
        }
        if (m_pos < m_input.size() && m_input[m_pos] == '#') {
            ++m_pos;
            std::string fragment;
            // Nothing ends a fragment but the input itself, so later "?" and "#" characters belong
            // to it.
            while (m_pos < m_input.size())
                append_encoded(fragment, m_input[m_pos++], EncodeSet::Fragment);
            m_url.fragment = std::move(fragment);
        }
        return m_url;
    }

    std::string m_input;
    std::size_t m_pos { 0 };
    bool m_special { false };
    WebUrl m_url;
};

// Leading and trailing C0 controls and spaces go, and so does every tab and line break.
std::string preprocess(std::string_view input)
{
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    std::string out;
    // Removed from the middle too, so a URL broken across lines is joined again before the scheme
    // is read.
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    return out;
}

}

std::string WebUrl::href() const
{
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port)
            out += ":" + std::to_string(*port);
    } else if (path.starts_with("//")) {
        // Without it the path would read as an authority.
        out += "/.";
    }
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

Result<WebUrl> parse_web_url(std::string_view input)
{
    return Parser(preprocess(input)).run();
}

}
