/*
 * Decides which base URL the account requests go to, and reads and writes that choice in a small
 * JSON file. Both the file's content and new text can be put through accepted_base_url, which lets
 * plain http through for loopback hosts only. Reading falls back to the default on any fault.
 */
#include "account/api_base.h"

#include "store/atomic_file.h"
#include "store/data_dir.h"
#include "store/file_read.h"
#include "store/json_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace vantrel::account {

namespace {

constexpr std::string_view http_prefix = "http://";
constexpr std::string_view https_prefix = "https://";

// The host of an http:// URL's authority, without brackets, user information or port.
std::string url_host(std::string_view rest)
{
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // An IPv6 address contains colons, so it is cut at its bracket instead of at the port:
    // "[::1]:8080" gives "::1".
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        return std::string(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

bool is_loopback_host(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (host == "localhost")
        return true;
    in_addr v4 {};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

}

Result<std::filesystem::path> config_path()
{
    TRY(auto dir, store::ensure_app_data_dir());
    return dir / "account-config.json";
}

std::optional<std::string> accepted_base_url(std::string_view url)
{
    bool const https = url.size() >= https_prefix.size() && url.starts_with(https_prefix);
    bool const loopback_http = url.starts_with(http_prefix) && is_loopback_host(url_host(url.substr(http_prefix.size())));
    if (!https && !loopback_http)
        return std::nullopt;
    while (url.ends_with('/'))
        url.remove_suffix(1);
    return std::string(url);
}

std::string get_api_base()
{
    auto path = config_path();
    if (!path)
        return std::string(default_api_base);
    auto content = store::read_whole_file(path.value());
    if (!content || !content.value())
        return std::string(default_api_base);
    auto parsed = store::read_json(*content.value());
    if (!parsed || !parsed.value().is_object())
        return std::string(default_api_base);
    auto it = parsed.value().find("apiBaseUrl");
    if (it == parsed.value().end() || !it->is_string())
        return std::string(default_api_base);
    // The stored text is checked again, so a file edited by hand to a plain http address elsewhere
    // yields the default.
    return accepted_base_url(it->get<std::string>()).value_or(std::string(default_api_base));
}

void write_api_base(std::string_view url)
{
    auto path = config_path();
    if (!path)
        return;
    auto text = store::write_json(Json { { "apiBaseUrl", std::string(url) } }, store::JsonStyle::Compact);
    if (text)
        (void)store::write_file_atomically(path.value(), text.value(), store::FileMode::Default);
}

}
