#include "gui/js_value.h"

#include "base/utf8.h"
#include "gui/gobject_ref.h"

#include <cmath>

namespace vantrel::gui {

namespace {

// Below this many bytes of text, the JSON path costs nothing worth the direct one.
constexpr std::size_t long_text = 64 * 1024;

// A long string, or an array or object whose own strings are long together (a batch of
// output): built member by member, it spares escaping and parsing its text again. A structure
// of many small records stays on the JSON path, which is cheaper for it.
bool holds_much_text(Json const& value)
{
    if (value.is_string())
        return value.get_ref<std::string const&>().size() >= long_text;
    if (!value.is_structured())
        return false;
    std::size_t own = 0;
    for (auto const& item : value) {
        if (item.is_string()) {
            own += item.get_ref<std::string const&>().size();
            if (own >= long_text)
                return true;
        } else if (holds_much_text(item)) {
            return true;
        }
    }
    return false;
}

// As the JSON path does: invalid UTF-8 becomes U+FFFD.
std::string valid_text(std::string const& text)
{
    return is_valid_utf8(text) ? text : to_utf8_lossy(text);
}

// The length goes along: a NUL inside the text does not end it.
JSCValue* js_string_of_valid(JSCContext* context, std::string const& valid)
{
    GBytes* bytes = g_bytes_new_static(valid.data(), valid.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

JSCValue* js_string(JSCContext* context, std::string const& text)
{
    if (is_valid_utf8(text))
        return js_string_of_valid(context, text);
    return js_string_of_valid(context, to_utf8_lossy(text));
}

}

JSCValue* js_value_of(JSCContext* context, Json const& value)
{
    if (!holds_much_text(value))
        return jsc_value_new_from_json(context, value.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    if (value.is_string())
        return js_string(context, value.get_ref<std::string const&>());
    JSCValue* result = value.is_array() ? jsc_value_new_array(context, G_TYPE_NONE) : jsc_value_new_object(context, nullptr, nullptr);
    guint index = 0;
    for (auto const& [key, item] : value.items()) {
        auto member = GObjectRef<JSCValue>::adopt(item.is_string() ? js_string(context, item.get_ref<std::string const&>()) : js_value_of(context, item));
        if (value.is_array())
            jsc_value_object_set_property_at_index(result, index++, member.get());
        else
            jsc_value_object_set_property(result, valid_text(key).c_str(), member.get());
    }
    return result;
}

}
