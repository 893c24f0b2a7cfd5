/*
 * Builds the application's configuration from constants and holds the parsers for the two that are
 * structured text, the development server address and the version. A constant that does not parse
 * throws std::logic_error while the configuration is being built, so a bad build stops there and
 * not at a later use.
 */
#include "config/configuration.h"

#include "base/version.h"

#include <charconv>
#include <stdexcept>

namespace vantrel {

namespace {

// The team's minisign public key (key id 706941E941EBB55B), base64 of the key file. The
// secret half never leaves the release machine.
constexpr char kUpdaterPublicKey[] = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzA2OTQxRTk0MUVCQjU1QgpSV1JidGV0QjZVRnBjRnR5aGc1dnBaWHBPVDEyZGQ2bmQzN3k4Zy94VlZPTHpkWHhmUnhHdU1OOQo=";

DevServer parse_dev_server(std::string_view url)
{
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme))
        throw std::logic_error("development server address is not http");
    url.remove_prefix(scheme.size());
    auto colon = url.find(':');
    auto slash = url.find('/', colon);
    if (colon == std::string_view::npos || slash == std::string_view::npos)
        throw std::logic_error("development server address has no port");
    DevServer server { std::string(url.substr(0, colon)), 0, std::string(url.substr(slash)) };
    auto port = url.substr(colon + 1, slash - colon - 1);
    if (std::from_chars(port.data(), port.data() + port.size(), server.port).ec != std::errc())
        throw std::logic_error("development server port is not a number");
    return server;
}

}

// Accepts exactly three dot-separated numbers. "1.20.3" gives 1, 20 and 3; "1.2" fails for want of
// a second dot, and "1.2.3-beta" because text is left over.
std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    SemanticVersion version;
    unsigned* parts[] = { &version.major, &version.minor, &version.patch };
    char const* cursor = text.data();
    char const* end = text.data() + text.size();
    for (std::size_t i = 0; i < 3; ++i) {
        auto [next, error] = std::from_chars(cursor, end, *parts[i]);
        // A number too large for unsigned is an error here as well. A lone "0" passes, but a
        // leading zero, as in "1.02.3", does not.
        if (error != std::errc() || (next - cursor > 1 && *cursor == '0'))
            return std::nullopt;
        cursor = next;
        if (i < 2) {
            if (cursor == end || *cursor != '.')
                return std::nullopt;
            ++cursor;
        }
    }
    if (cursor != end)
        return std::nullopt;
    return version;
}

std::string SemanticVersion::to_string() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The reference points into windows, so it lasts only until that vector changes or its AppConfig
// goes away.
WindowConfig const& AppConfig::main_window() const
{
    for (auto const& window : windows)
        if (window.label == "main")
            return window;
    throw std::logic_error("no main window configured");
}

AppConfig build_configuration()
{
    AppConfig config;
    config.product_name = kProductName;
    config.version = kAppVersion;
    config.identifier = kAppIdentifier;

    // Fields not set here keep the defaults of WindowConfig, among them no decorations. The label
    // must stay "main" for main_window to find it.
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = kProductName;
    window.width = 1280;
    window.height = 800;
    window.min_width = 800;
    window.min_height = 500;
    config.windows.push_back(window);

    config.frontend_dist = "../dist";
#ifdef VANTREL_DEVELOPMENT_BUILD
    config.dev_server = parse_dev_server("http://localhost:1420/");
#else
    (void)parse_dev_server;
#endif

    // Linux packaging: PNG icons and the desktop entry.
    config.bundle_icons = { "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "vantrel.desktop" };

    config.updater = Json::object();
    config.updater["endpoints"] = Json::array({
        "https://updates.vantrel.app/desktop/latest.json",
        "https://code.vantrel.app/vantrel/desktop/releases/latest/download/latest.json",
    });
    config.updater["pubkey"] = kUpdaterPublicKey;
    config.ai_providers = build_ai_provider_config();

    // config.version keeps the text as written, while the package information needs the parsed
    // numbers.
    auto version = SemanticVersion::parse(kAppVersion);
    if (!version)
        throw std::logic_error("the application version is not a semantic version");
    config.package = PackageInfo { kProductName, *version, "Native SSH client with integrated terminal, SFTP and a web-based plugin system", "vantrel", "The Vantrel team" };
    return config;
}

}
