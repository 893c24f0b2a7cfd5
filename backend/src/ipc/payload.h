#pragma once

// The text of a call's payload as JSON, with the fields given twice, and the long texts that
// travel beside it.

#include "base/json.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ipc {

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(std::string reason) : std::runtime_error(std::move(reason)) { }
};

// Top-level keys of a payload whose value gives some field twice (or that are themselves
// given twice), each with the reason its parameter cannot be decoded.
using DuplicateFields = std::map<std::string, std::string, std::less<>>;

struct Payload {
    Json value;
    DuplicateFields duplicates;
};

// Long texts of one call, sent beside its JSON so that they are not escaped and lexed again:
// the JSON holds {"__text__": i} where text i belongs, and every text has exactly one place.
using LongTexts = std::vector<std::string>;

// Parses the payload text of one call. A field given twice fails only the parameter whose
// value holds it, when that parameter is decoded; commands that read no parameter run.
Payload parse_call_payload(std::string_view text, LongTexts texts = {});

// Parses the payload text of one call, refusing a field given twice in any object.
Json parse_payload(std::string_view text, LongTexts texts = {});

}
