/*
 * Turns the JSON payload of a command call into checked values and words the errors for what does
 * not fit. A read first checks that the command declared the key, then looks it up, then decodes
 * it. Decoding problems travel as DecodeError and are wrapped into an ArgumentError that names key
 * and command, while an undeclared key bypasses that wrapping.
 */
#include "ipc/args.h"

#include "ipc/channel.h"

namespace vantrel::ipc {

// Scalars are shown with their value, strings quoted and escaped by `dump`; arrays and objects are
// named by kind alone, which keeps the message short.
std::string describe_value(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
        return "string " + value.dump();
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "unknown value";
    }
}

void throw_invalid_type(Json const& found, std::string_view expected)
{
    throw DecodeError("invalid type: " + describe_value(found) + ", expected " + std::string(expected));
}

// For a value of the right kind that does not fit: 70000 read as std::uint16_t gives "invalid
// value: integer `70000`, expected u16".
void throw_out_of_range(Json const& found, std::string_view expected)
{
    throw DecodeError("invalid value: " + describe_value(found) + ", expected " + std::string(expected));
}

std::string integer_type_name(bool is_signed, int bits)
{
    return (is_signed ? "i" : "u") + std::to_string(bits);
}

// Keeps a reference to `value` and a view of the name, so both must outlive the reader.
RecordReader::RecordReader(Json const& value, std::string_view record_name, std::size_t field_count)
    : m_value(value)
    , m_record_name(record_name)
    , m_field_count(field_count)
{
    if (!value.is_object() && !value.is_array())
        throw_invalid_type(value, "struct " + std::string(record_name));
}

// An object yields null for an absent field. An array ignores the name and advances one position
// per call, so fields must be read in table order; a short one throws even for an optional field:
// with two elements and three fields, the third call fails.
Json const* RecordReader::next(std::string_view field)
{
    if (m_value.is_object()) {
        auto it = m_value.find(field);
        return it == m_value.end() ? nullptr : &*it;
    }
    auto const position = m_position++;
    if (position >= m_value.size())
        throw DecodeError("invalid length " + std::to_string(m_value.size()) + ", expected struct "
            + std::string(m_record_name) + " with " + std::to_string(m_field_count) + " elements");
    return &m_value[position];
}

// Call after the last field; arrays that are too short have already failed in `next`.
void RecordReader::finish() const
{
    if (m_value.is_array() && m_value.size() > m_field_count)
        throw DecodeError("invalid length " + std::to_string(m_value.size()) + ", expected fewer elements in array");
}

Args::ArgumentError::ArgumentError(std::string key, std::string const& command, std::string const& reason)
    : std::runtime_error("invalid args `" + key + "` for command `" + command + "`: " + reason)
{
}

Args::UndeclaredKey::UndeclaredKey(std::string_view key, std::string const& command, bool command_declares)
    : std::logic_error(command_declares
            ? "command `" + command + "` reads `" + std::string(key) + "`, which its registration does not declare"
            : "command `" + command + "` was registered without its parameters and reads `" + std::string(key) + "`")
{
}

Args::Args(std::string command, Json payload, std::shared_ptr<PageLink> page, std::shared_ptr<Params const> declared,
    DuplicateFields duplicates)
    : m_command(std::move(command))
    , m_payload(std::move(payload))
    , m_page(std::move(page))
    , m_declared(std::move(declared))
    , m_duplicates(std::move(duplicates))
{
}

void Args::check_declared(std::string_view key) const
{
    // Null means no declaration at all; an empty list is a declaration and gets the other message.
    if (!m_declared)
        throw UndeclaredKey(key, m_command, false);
    for (auto const& param : *m_declared) {
        if (param.key == key)
            return;
    }
    throw UndeclaredKey(key, m_command, true);
}

Json const* Args::find(std::string_view key) const
{
    // Looked up first, so a repeated key is refused when the command reads it, whatever value the
    // payload holds.
    if (auto duplicate = m_duplicates.find(key); duplicate != m_duplicates.end())
        throw DecodeError(duplicate->second);
    // A payload that is no object counts as having no keys, so optional parameters still read as
    // absent.
    if (!m_payload.is_object())
        return nullptr;
    auto it = m_payload.find(key);
    return it == m_payload.end() ? nullptr : &*it;
}

std::shared_ptr<Channel> Args::channel(std::string_view key) const
{
    check_declared(key);
    Json const* value = nullptr;
    try {
        value = find(key);
    } catch (DecodeError const& error) {
        throw ArgumentError(std::string(key), m_command, error.what());
    }
    if (!value)
        throw ArgumentError(std::string(key), m_command, "command " + m_command + " missing required key " + std::string(key));
    // The page's IPC client sends a channel as {"__channel__": <id>}.
    std::shared_ptr<Channel> channel;
    // The order matters: `contains` must come before the const `operator[]`, which requires the
    // key to exist. A negative id is not unsigned and is refused.
    if (value->is_object() && value->contains("__channel__") && (*value)["__channel__"].is_number_unsigned() && m_page)
        channel = m_page->channel((*value)["__channel__"].get<std::uint64_t>());
    // Also reached by an explicit null, a call without a page, and an id for which the page
    // returns no channel.
    if (!channel)
        throw ArgumentError(std::string(key), m_command, "invalid channel reference: " + value->dump());
    return channel;
}

}
