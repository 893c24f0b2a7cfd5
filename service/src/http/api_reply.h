#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::service {

struct ApiRequest {
    std::string method;
    // Without the route prefix and the query.
    std::string path;
    // The client's address, as its limits count it.
    std::string client_address;
    std::string authorization;
    std::string if_none_match;
    // Always an object: an empty body reads as {}.
    nlohmann::json body = nlohmann::json::object();
};

struct ApiReply {
    unsigned status { 200 };
    // Null for a reply without a body (304).
    nlohmann::json body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A refusal always carries a machine-readable `error` and a text `message` for people.
ApiReply refusal(unsigned status, std::string_view error, std::string_view message);
ApiReply token_revoked();
ApiReply invalid_field(std::string_view name);

std::optional<std::string> text_member(nlohmann::json const& body, std::string_view name);
std::string trimmed(std::string_view text);

}
