#pragma once

// The one decoding layer of every command's arguments. Each failure carries the reason text
// that the dispatcher wraps as "invalid args `<key>` for command `<command>`: <reason>".

#include "base/json.h"
#include "ipc/params.h"
#include "ipc/payload.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrel::ipc {

class Channel;
class PageLink;

// How a JSON value is named in "invalid type: {}, expected {}".
std::string describe_value(Json const&);

[[noreturn]] void throw_invalid_type(Json const& found, std::string_view expected);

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

// An argument record is declared once: a plain struct and, in the command code that decodes
// it, its field table:
//
//   struct ResizeArgs {
//       std::string session_id;
//       std::uint16_t cols { 0 };
//       std::optional<std::uint16_t> width;
//   };
//   VANTREL_RECORD_FIELDS(ResizeArgs, "ResizeArgs",
//       field("sessionId", &R::session_id),
//       field("cols", &R::cols),
//       field("width", &R::width));
//
// The table yields both the decoder and the field count. Fields are read in table order (the
// order of the array form); an optional member may be absent or null; `field_or_default` lets
// a plain member be absent or null and keep its default. The compiler refuses a table that
// leaves out a member of its struct. The struct needs nothing of this header, so a domain type
// can be a record without its folder knowing the IPC layer. The macro is used at the scope of
// namespace `vantrel` (or the global one).
// Specialised by VANTREL_RECORD_FIELDS; the empty form marks a type that is no record.
template<typename T>
struct RecordFields { };

template<typename Struct, typename Member>
struct Field {
    std::string_view key;
    Member Struct::*member;
    bool defaulted;
};

template<typename Struct, typename Member>
constexpr Field<Struct, Member> field(std::string_view key, Member Struct::*member)
{
    return { key, member, false };
}

template<typename Struct, typename Member>
constexpr Field<Struct, Member> field_or_default(std::string_view key, Member Struct::*member)
{
    return { key, member, true };
}

template<typename Struct, typename... Members>
struct FieldTable {
    std::string_view name;
    std::tuple<Field<Struct, Members>...> fields;
    static constexpr std::size_t count = sizeof...(Members);
};

template<typename Struct, typename... Members>
constexpr FieldTable<Struct, Members...> record(std::string_view name, Field<Struct, Members>... fields)
{
    return { name, { fields... } };
}

namespace detail {

// Converts to any member type, to count the members of an aggregate by brace initialisation.
struct AnyMember {
    template<typename M>
    operator M() const;
};

template<typename T, std::size_t... I>
constexpr bool brace_constructible(std::index_sequence<I...>)
{
    return requires { T { (void(I), AnyMember {})... }; };
}

template<typename T, std::size_t N = 0>
constexpr std::size_t member_count()
{
    if constexpr (brace_constructible<T>(std::make_index_sequence<N + 1> {}))
        return member_count<T, N + 1>();
    else
        return N;
}

template<typename T>
struct is_optional : std::false_type { };
template<typename T>
struct is_optional<std::optional<T>> : std::true_type { };

template<typename Struct, typename Member>
void read_field(RecordReader& reader, Struct& record, Field<Struct, Member> const& field)
{
    if constexpr (is_optional<Member>::value) {
        record.*field.member = reader.optional<typename Member::value_type>(field.key);
    } else {
        if (!field.defaulted) {
            record.*field.member = reader.required<Member>(field.key);
        } else if (auto value = reader.optional<Member>(field.key)) {
            record.*field.member = std::move(*value);
        }
    }
}

}

// Expands to the table of `Type`; `R` names `Type` inside the field list.
#define VANTREL_RECORD_FIELDS(Type, name, ...)                                   \
    template<>                                                                   \
    struct vantrel::ipc::RecordFields<Type> {                                    \
        using R = Type;                                                          \
        static constexpr auto table = ::vantrel::ipc::record(name, __VA_ARGS__); \
    }

template<typename T>
concept TabledRecord = requires { RecordFields<T>::table; };

template<TabledRecord T>
struct Decoder<T> {
    static constexpr auto const& table = RecordFields<T>::table;
    static_assert(table.count == detail::member_count<T>(), "an argument record's table names each of its members");

    static T decode(Json const& value)
    {
        RecordReader reader(value, table.name, table.count);
        T record {};
        std::apply([&](auto const&... field) { (detail::read_field(reader, record, field), ...); }, table.fields);
        reader.finish();
        return record;
    }
};

namespace detail {

template<typename T>
struct without_optional {
    using type = T;
};
template<typename T>
struct without_optional<std::optional<T>> {
    using type = T;
};

template<typename T>
Params record_fields();

template<typename Value>
Param declared(std::string_view key, bool required)
{
    Param param { std::string(key), required };
    if constexpr (TabledRecord<Value>) {
        param.record = true;
        param.fields = record_fields<Value>();
    }
    return param;
}

template<typename T>
Params record_fields()
{
    Params fields;
    std::apply([&](auto const&... field) {
        auto add = [&]<typename Struct, typename Member>(Field<Struct, Member> const& f) {
            fields.push_back(declared<typename without_optional<Member>::type>(f.key, !is_optional<Member>::value && !f.defaulted));
        };
        (add(field), ...);
    }, RecordFields<T>::table.fields);
    return fields;
}

}

// A parameter as `Args::get<T>(key)` reads it: required unless T is optional; a record
// brings its field table.
template<typename T>
Param param(std::string_view key)
{
    return detail::declared<typename detail::without_optional<T>::type>(key, !detail::is_optional<T>::value);
}

// A parameter read by `Args::channel(key)`.
inline Param channel_param(std::string_view key)
{
    return Param { std::string(key), true };
}

// The payload of one command call: a JSON object keyed by parameter name. `declared` holds the
// command's parameters; a key outside them is refused, and so is every key when the command
// was registered without a declaration (null).
class Args {
public:
    Args(std::string command, Json payload, std::shared_ptr<PageLink> page, std::shared_ptr<Params const> declared,
        DuplicateFields duplicates = {});

    std::string const& command() const { return m_command; }
    Json const& payload() const { return m_payload; }

    // A required parameter; absent (or null) fails as "command {} missing required key {}"
    // unless T is optional.
    template<typename T>
    T get(std::string_view key) const
    {
        check_declared(key);
        try {
            Json const* value = find(key);
            if constexpr (detail::is_optional<T>::value) {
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

    class UndeclaredKey : public std::logic_error {
    public:
        UndeclaredKey(std::string_view key, std::string const& command, bool command_declares);
    };

private:
    Json const* find(std::string_view key) const;

    // Throws UndeclaredKey: a fault of the command's code, not of the page's call.
    void check_declared(std::string_view key) const;

    std::string m_command;
    Json m_payload;
    std::shared_ptr<PageLink> m_page;
    std::shared_ptr<Params const> m_declared;
    DuplicateFields m_duplicates;
};


}
