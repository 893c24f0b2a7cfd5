/*
 * Turns JSON text into a Json value by recursive descent over a byte index, and a Json value back
 * into text. A parse step starts at the current index and, on success, leaves it just past what it
 * took. The first fault stores its reason with line and column in the reader's error text, and the
 * empty result then passes up through the calls until read_document makes it a failure. No partial
 * value is returned.
 */
#include "store/json_text.h"

#include "base/hex.h"
#include "base/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace vantrel::store {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal numbers are read in the C locale whatever the process's locale is.
double parse_double(std::string const& token)
{
    // Created once and kept for the life of the process. In a locale with a decimal comma, plain
    // strtod would stop at the point and read 1.5 as 1.
    static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t {});
    return strtod_l(token.c_str(), nullptr, c_locale);
}

// Holds a view, not a copy, so the text must outlive the reader; one reader reads one document,
// since the index is not reset.
class Reader {
public:
    Reader(std::string_view text, DuplicateMembers duplicates) : m_text(text), m_duplicates(duplicates) { }

    Result<Json> read_document()
    {
        auto value = parse_value();
        if (value && next_significant())
            value = peek_error("trailing characters");
        if (!value)
            return fail(m_error);
        return std::move(*value);
    }

private:
    using Parsed = std::optional<Json>;

    std::optional<char> peek() const
    {
        if (m_index >= m_text.size())
            return std::nullopt;
        return m_text[m_index];
    }

    std::optional<char> next()
    {
        auto c = peek();
        if (c)
            ++m_index;
        return c;
    }

    // Call only after a look has shown a byte: an index past the end would make the unsigned
    // subtraction in parse_hex4 wrap round.
    void eat() { ++m_index; }

    // Skips white space and shows the byte after it without taking it.
    std::optional<char> next_significant()
    {
        while (m_index < m_text.size()) {
            char c = m_text[m_index];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
                return c;
            ++m_index;
        }
        return std::nullopt;
    }

    // A fault found in a byte already taken.
    std::nullopt_t error(std::string_view reason) { return error_at(m_index, reason); }

    // A fault in the byte being looked at, which has not been taken yet.
    std::nullopt_t peek_error(std::string_view reason) { return error_at(std::min(m_text.size(), m_index + 1), reason); }

    // The same for steps that answer whether they succeeded.
    bool failed(std::string_view reason)
    {
        error(reason);
        return false;
    }

    std::nullopt_t error_at(std::size_t end, std::string_view reason)
    {
        std::size_t line = 1;
        std::size_t column = 0;
        for (std::size_t i = 0; i < end; ++i) {
            if (m_text[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        m_error = std::string(reason) + " at line " + std::to_string(line) + " column " + std::to_string(column);
        return std::nullopt;
    }

    // Picks the form from the first significant byte. A string's quote is taken here and an
    // opening bracket in parse_nested, while literals and numbers start with their first byte
    // untaken.
    Parsed parse_value()
    {
        auto c = next_significant();
        if (!c)
            return peek_error("EOF while parsing a value");
        switch (*c) {
        case 'n':
            return parse_literal("null", Json(nullptr));
        case 't':
            return parse_literal("true", Json(true));
        case 'f':
            return parse_literal("false", Json(false));
        case '"': {
            eat();
            auto text = parse_string();
            if (!text)
                return std::nullopt;
            return Json(std::move(*text));
        }
        case '[':
            return parse_nested(&Reader::parse_array);
        case '{':
            return parse_nested(&Reader::parse_object);
        default:
            if (*c == '-' || is_digit(*c))
                return parse_number();
            return peek_error("expected value");
        }
    }

    Parsed parse_literal(std::string_view word, Json value)
    {
        eat();
        // The switch has already matched the first letter, so comparison begins at the second.
        // "nullx" passes here and is refused by whichever step reads the next byte.
        for (char expected : word.substr(1)) {
            auto c = next();
            if (!c)
                return error("EOF while parsing a value");
            if (*c != expected)
                return error("expected ident");
        }
        return value;
    }

    // m_depth counts the arrays and objects now open. The limit is tested before the bracket is
    // taken and bounds the recursion through parse_value, and with it the stack that nested input
    // can use.
    Parsed parse_nested(Parsed (Reader::*body)())
    {
        if (m_depth == max_json_nesting)
            return peek_error("recursion limit exceeded");
        ++m_depth;
        eat();
        auto value = (this->*body)();
        --m_depth;
        return value;
    }

    Parsed parse_array()
    {
        Json array = Json::array();
        // The first pass takes no comma, so "[]" is accepted; later passes need one, and a closing
        // bracket right after it is a trailing comma.
        for (bool first = true;; first = false) {
            auto c = next_significant();
            if (!c)
                return peek_error("EOF while parsing a list");
            if (*c == ']') {
                eat();
                return array;
            }
            if (!first) {
                if (*c != ',')
                    return peek_error("expected `,` or `]`");
                eat();
                c = next_significant();
                if (!c)
                    return peek_error("EOF while parsing a value");
                if (*c == ']')
                    return peek_error("trailing comma");
            }
            auto element = parse_value();
            if (!element)
                return std::nullopt;
            array.push_back(std::move(*element));
        }
    }

    Parsed parse_object()
    {
        Json object = Json::object();
        for (bool first = true;; first = false) {
            auto c = next_significant();
            if (!c)
                return peek_error("EOF while parsing an object");
            if (*c == '}') {
                eat();
                return object;
            }
            if (!first) {
                if (*c != ',')
                    return peek_error("expected `,` or `}`");
                eat();
                c = next_significant();
                if (!c)
                    return peek_error("EOF while parsing a value");
                if (*c == '}')
                    return peek_error("trailing comma");
            }
            if (*c != '"')
                return peek_error("key must be a string");
            eat();
            auto key = parse_string();
            if (!key)
                return std::nullopt;
            if (m_duplicates == DuplicateMembers::Refused && object.contains(*key))
                return error("duplicate field `" + *key + "`");
            c = next_significant();
            if (!c)
                return peek_error("EOF while parsing an object");
            if (*c != ':')
                return peek_error("expected `:`");
            eat();
            auto member = parse_value();
            if (!member)
                return std::nullopt;
            object[std::move(*key)] = std::move(*member);
        }
    }

    bool peek_is_digit() const
    {
        auto c = peek();
        return c && is_digit(*c);
    }

    void skip_digits()
    {
        while (peek_is_digit())
            eat();
    }

    // Walks the number grammar first and converts the slice afterwards, so the converters see only
    // checked text. The first byte must be a minus or a digit, as parse_value ensures.
    Parsed parse_number()
    {
        std::size_t const start = m_index;
        bool const negative = m_text[m_index] == '-';
        if (negative)
            eat();
        auto c = next();
        if (!c)
            return error("EOF while parsing a value");
        if (*c == '0') {
            // A leading zero stands alone: "0" and "0.5" pass, "01" does not.
            if (peek_is_digit())
                return peek_error("invalid number");
        } else if (is_digit(*c)) {
            skip_digits();
        } else {
            return error("invalid number");
        }
        bool integral = true;
        if (peek() == '.') {
            integral = false;
            eat();
            if (!peek_is_digit())
                return peek_error(peek() ? "invalid number" : "EOF while parsing a value");
            skip_digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            eat();
            if (peek() == '+' || peek() == '-')
                eat();
            auto digit = next();
            if (!digit)
                return error("EOF while parsing a value");
            if (!is_digit(*digit))
                return error("invalid number");
            skip_digits();
        }
        std::string_view token = m_text.substr(start, m_index - start);
        if (integral) {
            // 18446744073709551615 is stored as an unsigned integer; one more overflows, and the
            // digits go to parse_double.
            if (auto whole = parse_integer(token, negative))
                return whole;
        }
        double number = parse_double(std::string(token));
        // 1e400 overflows to infinity, which JSON cannot express, and is refused; a value too
        // small, such as 1e-400, becomes zero and is kept.
        if (std::isinf(number))
            return error("number out of range");
        return Json(number);
    }

    // Integers that do not fit 64 bits are kept as floating point numbers.
    static Parsed parse_integer(std::string_view token, bool negative)
    {
        char const* end = token.data() + token.size();
        if (negative) {
            std::int64_t value;
            auto [last, status] = std::from_chars(token.data(), end, value);
            // Zero is turned away so that "-0" becomes the double -0.0; an integer would lose the
            // sign.
            if (status != std::errc() || last != end || value == 0)
                return std::nullopt;
            return Json(value);
        }
        std::uint64_t value;
        auto [last, status] = std::from_chars(token.data(), end, value);
        if (status != std::errc() || last != end)
            return std::nullopt;
        return Json(value);
    }

    std::optional<std::string> parse_string()
    {
        std::string out;
        for (;;) {
            if (m_index >= m_text.size())
                return error("EOF while parsing a string");
            char c = m_text[m_index++];
            if (c == '"')
                break;
            if (c == '\\') {
                if (!parse_escape(out))
                    return std::nullopt;
                continue;
            }
            // Where char is signed, bytes from 0x80 up would compare as negative without the cast
            // and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return error("control character (\\u0000-\\u001F) found while parsing a string");
            out += c;
        }
        // Checked once on the whole string, since the bytes of one character are copied one at a
        // time.
        if (!is_valid_utf8(out))
            return error("invalid unicode code point");
        return out;
    }

    bool parse_escape(std::string& out)
    {
        auto c = next();
        if (!c)
            return failed("EOF while parsing a string");
        switch (*c) {
        case '"':
        case '\\':
        case '/':
            out += *c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            return parse_unicode_escape(out);
        default:
            return failed("invalid escape");
        }
    }

    bool parse_unicode_escape(std::string& out)
    {
        auto first = parse_hex4();
        if (!first)
            return false;
        // A low half, DC00 to DFFF, may not come first; after this test, values outside D800 to
        // DBFF are whole characters.
        if (*first >= 0xDC00 && *first <= 0xDFFF)
            return failed("lone leading surrogate in hex escape");
        if (*first < 0xD800 || *first > 0xDBFF) {
            append_utf8(out, *first);
            return true;
        }
        // A character beyond the first plane comes as two escapes in a row.
        for (char expected : { '\\', 'u' }) {
            auto c = next();
            if (!c)
                return failed("EOF while parsing a string");
            if (*c != expected)
                return failed("unexpected end of hex escape");
        }
        auto second = parse_hex4();
        if (!second)
            return false;
        if (*second < 0xDC00 || *second > 0xDFFF)
            return failed("lone leading surrogate in hex escape");
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00));
        return true;
    }

    std::optional<std::uint32_t> parse_hex4()
    {
        if (m_text.size() - m_index < 4) {
            // Moving to the end first makes the reported position cover the whole text.
            m_index = m_text.size();
            return error("EOF while parsing a string");
        }
        std::uint32_t value = 0;
        bool valid = true;
        for (int k = 0; k < 4; ++k) {
            int digit = hex_digit_value(m_text[m_index + k]);
            valid = valid && digit >= 0;
            value = (value << 4) | static_cast<std::uint32_t>(digit & 0x0f);
        }
        // A bad digit only clears valid, and the index still passes all four, so the error column
        // covers the whole group.
        m_index += 4;
        if (!valid)
            return error("invalid escape");
        return value;
    }

    std::string_view m_text;
    DuplicateMembers const m_duplicates;
    std::size_t m_index { 0 };
    int m_depth { 0 };
    // Set only by error_at; it has meaning once a step has answered empty or false.
    std::string m_error;
};

}

Result<Json> read_json(std::string_view text, DuplicateMembers duplicates)
{
    return Reader(text, duplicates).read_document();
}

Result<std::string> write_json(Json const& value, JsonStyle style)
{
    try {
        // An indent of 2 spreads members over lines, and -1 keeps everything on one. A type_error
        // thrown by dump becomes an ordinary failure, so callers need no handler for it.
        return value.dump(style == JsonStyle::Pretty ? 2 : -1);
    } catch (Json::type_error const& error) {
        return fail(error.what());
    }
}

}

