#pragma once

// Which of the GUI's own module commands the page may call, and with which URL scopes.
// The application's backend commands are not governed here: every one may be called.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct UrlScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    bool permits(std::string_view url) const;
};

// Glob over a URL: "*" and "**" match any run of characters, "?" one character.
bool url_pattern_matches(std::string_view pattern, std::string_view url);

struct Grant {
    std::string window_pattern; // glob over window labels
    std::optional<UrlScope> scope;
};

enum class CallOrigin {
    LocalAssets, // the page served from our embedded assets
    Remote,
};

class PermissionAuthority {
public:
    PermissionAuthority(std::map<std::string, std::vector<Grant>> allowed, std::map<std::string, std::vector<Grant>> denied, UrlScope opener_scope);

    struct Decision {
        bool allowed { false };
        std::optional<UrlScope> scope;
    };

    // `key` is "plugin:<module>|<command>".
    Decision check(std::string const& key, std::string_view window_label, CallOrigin origin) const;

    UrlScope const& opener_scope() const { return m_opener_scope; }
    std::map<std::string, std::vector<Grant>> const& allowed() const { return m_allowed; }

private:
    std::map<std::string, std::vector<Grant>> m_allowed;
    std::map<std::string, std::vector<Grant>> m_denied;
    UrlScope m_opener_scope;
};

PermissionAuthority build_permission_authority();

// "Command {} not allowed by ACL"
std::string not_allowed_by_acl(std::string const& key);

}
