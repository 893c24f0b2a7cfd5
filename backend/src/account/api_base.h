#pragma once

// The account service's base URL, kept in account-config.json in the application data folder.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::account {

inline constexpr std::string_view default_api_base = "https://accounts.vantrel.app/account-api";

// The data folder (created when missing) joined with account-config.json.
Result<std::filesystem::path> config_path();

// "https://..." of at least 8 characters, or "http://..." whose host is a loopback address
// (a password and the data key must not cross a network in clear); any other text is
// refused. The accepted text comes back without trailing "/".
std::optional<std::string> accepted_base_url(std::string_view url);

// The configured base URL when the file holds an acceptable one, else the default.
std::string get_api_base();

// Replaces the file with {"apiBaseUrl": url}; failures are the caller's to ignore.
void write_api_base(std::string_view url);

}
