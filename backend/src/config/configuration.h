#pragma once

// The compiled-in configuration: nothing of it is read from disk at run time.

#include "base/json.h"
#include "config/ai_providers.h"
#include "net/address_class.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct WindowConfig {
    std::string label;
    bool create { true };
    std::string url; // an asset path
    std::string title;
    int width { 0 };
    int height { 0 };
    int min_width { 0 };
    int min_height { 0 };
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    bool decorations { false };
    bool drag_drop_enabled { false };
    bool transparent { false };
    bool shadow { true };
    bool fullscreen { false };
    bool maximized { false };
    bool visible { true };
    bool focus { true };
};

struct SemanticVersion {
    unsigned major { 0 };
    unsigned minor { 0 };
    unsigned patch { 0 };

    static std::optional<SemanticVersion> parse(std::string_view text);
    std::string to_string() const;
    auto operator<=>(SemanticVersion const&) const = default;
};

struct DevServer {
    std::string host;
    int port { 0 };
    std::string path;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string description;
    std::string crate_name;
    std::string authors;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    // No content-security policy of the GUI's own: the page carries its policy.
    std::optional<std::string> csp;
    std::string frontend_dist;
    std::optional<DevServer> dev_server; // development builds only
    std::vector<std::string> bundle_icons;
    Json updater; // {"endpoints": [...], "pubkey": "..."}
    AiProviderConfig ai_providers;
    // Whether the page's URL fetches may reach this machine: only the test executable lets
    // them, for its servers on 127.0.0.1.
    net::LoopbackAccess page_fetch_loopback { net::LoopbackAccess::Refused };
    PackageInfo package;

    WindowConfig const& main_window() const;
};

// Every value the program sets, built from constants.
AppConfig build_configuration();

}
