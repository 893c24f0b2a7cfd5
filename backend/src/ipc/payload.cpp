/*
 * Parses a call's JSON text, puts the long texts back where markers name them, and collects the
 * fields given twice. `parse_call_payload` hands those on by top-level key, while `parse_payload`
 * throws the first reason in key order.
 */
#include "ipc/payload.h"

#include "base/json_parse.h"

#include <algorithm>
#include <cstdint>

namespace vantrel::ipc {

namespace {

constexpr std::string_view text_key = "__text__";

std::string const misplaced_text = "malformed message: a long text without exactly one place";

void place_texts(Json& value, LongTexts& texts, std::vector<bool>& placed)
{
    // Only an object with this single key and an unsigned number is a marker; {"__text__": 0, "a":
    // 1} stays ordinary data and is searched like any other object.
    if (value.is_object() && value.size() == 1) {
        auto only = value.find(text_key);
        if (only != value.end() && only->is_number_unsigned()) {
            auto const index = only->get<std::uint64_t>();
            // With two texts the valid indexes are 0 and 1, each usable once, since the text is
            // moved out below.
            if (index >= texts.size() || placed[index])
                throw DecodeError(misplaced_text);
            placed[index] = true;
            value = Json(std::move(texts[index]));
            return;
        }
    }
    if (value.is_structured()) {
        for (auto& item : value)
            place_texts(item, texts, placed);
    }
}

}

Payload parse_call_payload(std::string_view text, LongTexts texts)
{
    if (text.empty() && texts.empty())
        return { Json::object(), {} };
    DuplicateFields duplicates;
    // `emplace` keeps the first reason noted for a top-level key and ignores later ones.
    auto note = [&](DuplicateKey const& duplicate) { duplicates.emplace(duplicate.top_key, "duplicate field `" + duplicate.key + "`"); };
    auto value = parse_bounded_json(text, note);
    if (!value)
        throw DecodeError("malformed message: " + value.error());
    auto parsed = value.take();
    if (!texts.empty()) {
        std::vector<bool> placed(texts.size(), false);
        place_texts(parsed, texts, placed);
        // A text that no marker claimed is refused too.
        if (std::find(placed.begin(), placed.end(), false) != placed.end())
            throw DecodeError(misplaced_text);
    }
    return { std::move(parsed), std::move(duplicates) };
}

Json parse_payload(std::string_view text, LongTexts texts)
{
    auto payload = parse_call_payload(text, std::move(texts));
    if (!payload.duplicates.empty())
        throw DecodeError(payload.duplicates.begin()->second);
    return std::move(payload.value);
}

}
