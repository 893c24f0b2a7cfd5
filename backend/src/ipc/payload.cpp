#include "ipc/payload.h"

#include "base/json_parse.h"

namespace vantrel::ipc {

Payload parse_call_payload(std::string_view text)
{
    if (text.empty())
        return { Json::object(), {} };
    DuplicateFields duplicates;
    auto note = [&](DuplicateKey const& duplicate) { duplicates.emplace(duplicate.top_key, "duplicate field `" + duplicate.key + "`"); };
    auto value = parse_bounded_json(text, note);
    if (!value)
        throw DecodeError("malformed message: " + value.error());
    return { value.take(), std::move(duplicates) };
}

Json parse_payload(std::string_view text)
{
    auto payload = parse_call_payload(text);
    if (!payload.duplicates.empty())
        throw DecodeError(payload.duplicates.begin()->second);
    return std::move(payload.value);
}

}
