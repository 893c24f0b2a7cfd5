#include "base/utf8.h"

namespace vantrel {

namespace {

struct Lead {
    std::size_t continuation; // bytes after the lead
    unsigned char second_low;
    unsigned char second_high;
};

// The valid range of the byte after each lead byte; a zero count marks an invalid lead.
Lead classify(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return { 1, 0x80, 0xBF };
    if (byte == 0xE0)
        return { 2, 0xA0, 0xBF };
    if (byte == 0xED)
        return { 2, 0x80, 0x9F };
    if (byte >= 0xE1 && byte <= 0xEF)
        return { 2, 0x80, 0xBF };
    if (byte == 0xF0)
        return { 3, 0x90, 0xBF };
    if (byte >= 0xF1 && byte <= 0xF3)
        return { 3, 0x80, 0xBF };
    if (byte == 0xF4)
        return { 3, 0x80, 0x8F };
    return { 0, 0, 0 };
}

// Length of the valid prefix of a sequence starting at `i`: the whole sequence when it is
// complete and valid, otherwise how far it got.
std::size_t scan(std::string_view bytes, std::size_t i, Lead lead)
{
    std::size_t j = i + 1;
    if (j >= bytes.size())
        return 1;
    auto second = static_cast<unsigned char>(bytes[j]);
    if (second < lead.second_low || second > lead.second_high)
        return 1;
    ++j;
    while (j < bytes.size() && j - i <= lead.continuation && (static_cast<unsigned char>(bytes[j]) & 0xC0) == 0x80)
        ++j;
    return j - i;
}

}

std::string to_utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto const byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        Lead const lead = classify(byte);
        std::size_t const length = lead.continuation ? scan(bytes, i, lead) : 1;
        if (lead.continuation && length == lead.continuation + 1)
            out.append(bytes.substr(i, length));
        else
            out.append("\xEF\xBF\xBD");
        i += length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto const byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        Lead const lead = classify(byte);
        if (!lead.continuation || scan(bytes, i, lead) != lead.continuation + 1)
            return false;
        i += lead.continuation + 1;
    }
    return true;
}

std::size_t incomplete_utf8_tail(std::string_view bytes)
{
    // A sequence is at most four bytes: look at the last three for a lead whose sequence runs
    // past the end and is valid so far.
    std::size_t const size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        std::size_t const i = size - back;
        auto const byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        Lead const lead = classify(byte);
        if (lead.continuation >= back && scan(bytes, i, lead) == back)
            return back;
        return 0;
    }
    return 0;
}

void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}
