#pragma once

// The one decoding layer of every command's arguments. Each failure carries the reason text
// that the dispatcher wraps as "invalid args `<key>` for command `<command>`: <reason>".

#include "ipc/json.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantrel::ipc {

class Channel;
class PageLink;

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(std::string reason) : std::runtime_error(std::move(reason)) { }
};

// How a JSON value is named in "invalid type: {}, expected {}".
std::string describe_value(Json const&);

[[noreturn]] void throw_invalid_type(Json const& found, std::string_view expected);

class RecordReader;

// Decoder<T>::decode(json) -> T, throwing DecodeError; Decoder<T>::expected names the type.
template<typename T, typename = void>
struct Decoder;

template<>
struct Decoder<std::string> {
    static std::string decode(Json const& value)
    {
        if (!value.is_string())
            throw_invalid_type(value, "a string");
        return value.get<std::string>();
    }
};

template<>
struct Decoder<bool> {
    static bool decode(Json const& value)
    {
        if (!value.is_boolean())
            throw_invalid_type(value, "a boolean");
        return value.get<bool>();
    }
};

template<>
struct Decoder<double> {
    static double decode(Json const& value)
    {
        if (!value.is_number())
            throw_invalid_type(value, "f64");
        return value.get<double>();
    }
};

template<>
struct Decoder<Json> {
    static Json decode(Json const& value) { return value; }
};

std::string integer_type_name(bool is_signed, int bits);
[[noreturn]] void throw_out_of_range(Json const& found, std::string_view expected);

template<typename T>
struct Decoder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(Json const& value)
    {
        auto const name = integer_type_name(std::is_signed_v<T>, sizeof(T) * 8);
        if (value.is_number_unsigned()) {
            auto n = value.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw_out_of_range(value, name);
            return static_cast<T>(n);
        }
        if (value.is_number_integer()) {
            auto n = value.get<std::int64_t>();
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min())
                || (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                throw_out_of_range(value, name);
            return static_cast<T>(n);
        }
        throw_invalid_type(value, name);
    }
};

template<typename T>
struct Decoder<std::optional<T>> {
    static std::optional<T> decode(Json const& value)
    {
        if (value.is_null())
            return std::nullopt;
        return Decoder<T>::decode(value);
    }
};

template<typename T>
struct Decoder<std::vector<T>> {
    static std::vector<T> decode(Json const& value)
    {
        if (!value.is_array())
            throw_invalid_type(value, "a sequence");
        std::vector<T> out;
        out.reserve(value.size());
        for (auto const& item : value)
            out.push_back(Decoder<T>::decode(item));
        return out;
    }
};

// A record type declares `static constexpr std::string_view record_name` and
// `static T from_record(RecordReader&)`, reading its fields in declared order.
template<typename T>
concept Record = requires(RecordReader& reader) {
    { T::record_name } -> std::convertible_to<std::string_view>;
    { T::field_count } -> std::convertible_to<std::size_t>;
    { T::from_record(reader) } -> std::same_as<T>;
};

// Reads a record given as a JSON object (fields by exact name, unknown ones ignored) or as an
// array (fields by position, in declared order).
class RecordReader {
public:
    RecordReader(Json const& value, std::string_view record_name, std::size_t field_count);

    // Refuses an array form with more elements than the record has fields.
    void finish() const;

    template<typename T>
    T required(std::string_view field)
    {
        Json const* value = next(field);
        if (!value)
            throw DecodeError("missing field `" + std::string(field) + "`");
        return Decoder<T>::decode(*value);
    }

    template<typename T>
    std::optional<T> optional(std::string_view field)
    {
        Json const* value = next(field);
        if (!value || value->is_null())
            return std::nullopt;
        return Decoder<T>::decode(*value);
    }

private:
    Json const* next(std::string_view field);

    Json const& m_value;
    std::string_view m_record_name;
    std::size_t m_field_count;
    std::size_t m_position { 0 };
};

template<Record T>
struct Decoder<T> {
    static T decode(Json const& value)
    {
        RecordReader reader(value, T::record_name, T::field_count);
        T record = T::from_record(reader);
        reader.finish();
        return record;
    }
};

// Top-level keys of a payload whose value gives some field twice (or that are themselves
// given twice), each with the reason its parameter cannot be decoded.
using DuplicateFields = std::map<std::string, std::string, std::less<>>;

// The payload of one command call: a JSON object keyed by parameter name.
class Args {
public:
    Args(std::string command, Json payload, std::shared_ptr<PageLink> page, DuplicateFields duplicates = {});

    std::string const& command() const { return m_command; }
    Json const& payload() const { return m_payload; }

    // A required parameter; absent (or null) fails as "command {} missing required key {}"
    // unless T is optional.
    template<typename T>
    T get(std::string_view key) const
    {
        try {
            Json const* value = find(key);
            if constexpr (is_optional<T>::value) {
                if (!value)
                    return std::nullopt;
                return Decoder<T>::decode(*value);
            } else {
                if (!value)
                    throw DecodeError("command " + m_command + " missing required key " + std::string(key));
                return Decoder<T>::decode(*value);
            }
        } catch (DecodeError const& error) {
            throw ArgumentError(std::string(key), m_command, error.what());
        }
    }

    // A channel parameter: the page's channel reference turned into a sender.
    std::shared_ptr<Channel> channel(std::string_view key) const;

    // The full rejection of one parameter.
    class ArgumentError : public std::runtime_error {
    public:
        ArgumentError(std::string key, std::string const& command, std::string const& reason);
    };

private:
    template<typename T>
    struct is_optional : std::false_type { };
    template<typename T>
    struct is_optional<std::optional<T>> : std::true_type { };

    Json const* find(std::string_view key) const;

    std::string m_command;
    Json m_payload;
    std::shared_ptr<PageLink> m_page;
    DuplicateFields m_duplicates;
};

struct Payload {
    Json value;
    DuplicateFields duplicates;
};

// Parses the payload text of one call. A field given twice fails only the parameter whose
// value holds it, when that parameter is decoded; commands that read no parameter run.
Payload parse_call_payload(std::string_view text);

// Parses the payload text of one call, refusing a field given twice in any object.
Json parse_payload(std::string_view text);

}
