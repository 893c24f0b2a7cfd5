/*
 * Turns the text of a number column into an integer, throwing SqlError for anything else.
 */
#include "storage/sql.h"

#include <charconv>

namespace vantrel::service {

std::int64_t to_int64(std::optional<std::string> const& text)
{
    std::int64_t value = 0;
    if (!text)
        throw SqlError(SqlFault::Other, "unexpected NULL number");
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be used: "12" gives 12, while "12x", "" and values beyond 64 bits throw.
    if (error != std::errc {} || end != text->data() + text->size())
        throw SqlError(SqlFault::Other, "not a number: " + *text);
    return value;
}

}
