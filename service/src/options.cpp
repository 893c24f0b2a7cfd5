/*
 * Turns command-line arguments into ServiceOptions, starting from the defaults and overwriting
 * what each flag names. Errors come back as a Result with a message for the user, and the first
 * one ends the parse. A flag given twice keeps its last value.
 */
#include "options.h"

#include <charconv>

namespace vantrel::service {

std::string usage_text()
{
    return "Usage: vantrel-account-service [options]\n"
           "  --listen HOST:PORT   address to listen on (default 127.0.0.1:8787)\n"
           "  --prefix PATH        route prefix (default /account-api; the bare root works too)\n"
           "  --database ADDRESS   SQLite file, or a postgresql:// address (default account-service.db)\n"
           "  --outbox FILE        file that receives outgoing e-mail (default account-outbox.jsonl)\n"
           "  --threads N          worker threads (default: one per core)\n"
           "  --help               show this text\n";
}

namespace {

// Splits at the last colon, so an IPv6 host keeps its own: [::1]:8787 gives the host ::1, without
// brackets, and port 8787. The host is not checked here; a name such as localhost passes and then
// fails in HttpServer::listen(), which takes numeric addresses only.
Result<Unit> parse_listen(std::string const& text, ServiceOptions& options)
{
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return fail("--listen wants HOST:PORT");
    auto host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    auto digits = std::string_view(text).substr(colon + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The whole rest must be digits, so 80x and an empty port fail. The number is read into a
    // wider type first: 70000 is refused here, where a direct cast would make it 4464.
    if (error != std::errc {} || end != digits.data() + digits.size() || port > 65535)
        return fail("--listen has a bad port: " + std::string(digits));
    options.host = host;
    options.port = static_cast<std::uint16_t>(port);
    return Unit {};
}

Result<Unit> parse_prefix(std::string text, ServiceOptions& options)
{
    // Route matching expects no slash at the end: /account-api/ becomes /account-api, and a lone /
    // becomes empty, which means no prefix.
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    if (!text.empty() && text.front() != '/')
        return fail("--prefix must begin with /");
    options.prefix = text;
    return Unit {};
}

}

Result<ServiceOptions> parse_command_line(std::vector<std::string> const& arguments, bool& wants_help)
{
    ServiceOptions options;
    wants_help = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        auto const& flag = arguments[i];
        // Arguments are read in order, so a mistake before --help is still reported as an error.
        if (flag == "--help" || flag == "-h") {
            wants_help = true;
            return options;
        }
        // Every flag past this point takes a value, so the last argument cannot be a flag by
        // itself.
        if (i + 1 >= arguments.size())
            return fail("unknown option or missing value: " + flag);
        auto const& value = arguments[++i];
        if (flag == "--listen") {
            auto parsed = parse_listen(value, options);
            if (!parsed)
                return fail(parsed.error());
        } else if (flag == "--prefix") {
            auto parsed = parse_prefix(value, options);
            if (!parsed)
                return fail(parsed.error());
        } else if (flag == "--database") {
            options.database = value;
        } else if (flag == "--outbox") {
            options.outbox = value;
        } else if (flag == "--threads") {
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.threads);
            // Zero is refused from the user because it is the default that stands for a count
            // chosen at start.
            if (error != std::errc {} || end != value.data() + value.size() || options.threads == 0)
                return fail("--threads wants a positive number");
        } else {
            return fail("unknown option: " + flag);
        }
    }
    return options;
}

}
