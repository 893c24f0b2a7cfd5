/*
 * Takes the page's script messages, checks them and passes them on together with the object that
 * carries the answer back. Building the bridge draws a random token, injects it into the page with
 * the bootstrap script and registers the handler named ipc. A message must then pass three checks
 * in turn: its first three elements are strings, the token and the view's address match, and the
 * remaining elements are strings. After that the command name alone decides between the module
 * router and the dispatcher.
 */
#include "gui/ipc_bridge.h"

#include "base/hex.h"
#include "gui/module_router.h"
#include "gui/script_reply.h"
#include "gui/web_page.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace vantrel::gui {

namespace {

// The closing slash belongs to the prefix test: without it a host whose name merely begins with
// localhost would match too.
constexpr char kOurOrigin[] = "vantrel://localhost/";

std::string make_token()
{
    std::array<unsigned char, 32> bytes {};
    // A short read counts as failure too. The exception leaves the constructor, so no bridge
    // exists without a full token.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("no random source for the IPC token");
    return hex_encode(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

// The bootstrap reads the token as the free name `launchToken`: the parameter of the function
// around it, so the token lives in that closure and on no global object.
std::string with_token(std::string_view bootstrap, std::string const& token)
{
    // The token goes between the quotes unescaped, which works because it is hex text. The newline
    // before the closing brace keeps a line comment at the end of the bootstrap from swallowing
    // it.
    return "((launchToken) => {\n" + std::string(bootstrap) + "\n})(\"" + token + "\");\n";
}

void add_top_frame_script(WebKitUserContentManager* manager, std::string const& source)
{
    char const* allow[] = { "vantrel://localhost/*", nullptr };
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::optional<std::string> string_at(JSCValue* array, guint index)
{
    // An index past the end yields undefined, which is no string, so a message that is too short
    // gives none here.
    auto item = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(array, index));
    if (!jsc_value_is_string(item.get()))
        return std::nullopt;
    char* chars = jsc_value_to_string(item.get());
    std::string text = chars;
    g_free(chars);
    return text;
}

// Elements from `first` on, each a string; none when one is not. The length goes along, so a
// NUL inside a text does not end it.
std::optional<ipc::LongTexts> strings_from(JSCValue* array, guint first)
{
    auto length = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(array, "length"));
    auto const count = jsc_value_is_number(length.get()) ? jsc_value_to_int32(length.get()) : 0;
    ipc::LongTexts texts;
    // Lengths below zero are raised to 0 before the unsigned cast, which would otherwise turn them
    // into a huge count. With first = 3, a length of 5 reads elements 3 and 4, and a length of 3
    // gives an empty list, not none.
    for (guint index = first; index < static_cast<guint>(std::max(count, 0)); ++index) {
        auto item = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(array, index));
        if (!jsc_value_is_string(item.get()))
            return std::nullopt;
        GBytes* bytes = jsc_value_to_string_as_bytes(item.get());
        gsize size = 0;
        auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
        texts.emplace_back(data, size);
        g_bytes_unref(bytes);
    }
    return texts;
}

}

IpcBridge::IpcBridge(WebKitUserContentManager* manager, WebKitWebView* main_view, std::shared_ptr<WebPage> page,
    ipc::Dispatcher& dispatcher, ModuleRouter& modules, std::string_view bootstrap)
    : m_manager(GObjectRef<WebKitUserContentManager>::share(manager))
    , m_view(main_view)
    , m_page(std::move(page))
    , m_dispatcher(dispatcher)
    , m_modules(modules)
    , m_token(make_token())
{
    add_top_frame_script(manager, with_token(bootstrap, m_token));
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
    m_messages = SignalConnection(manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), this);
}

IpcBridge::~IpcBridge()
{
    close();
}

void IpcBridge::close()
{
    // The empty manager marks a closed bridge, so the destructor does nothing after an earlier
    // close.
    if (!m_manager)
        return;
    m_messages.disconnect();
    webkit_user_content_manager_unregister_script_message_handler(m_manager.get(), "ipc");
    m_manager.reset();
}

gboolean IpcBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self)
{
    static_cast<IpcBridge*>(self)->handle(message, reply);
    return TRUE;
}

void IpcBridge::handle(JSCValue* message, WebKitScriptMessageReply* webkit_reply)
{
    auto reply = std::make_unique<ScriptReply>(webkit_reply, jsc_value_get_context(message));
    // A message is [token, command, payload JSON, long texts...], sent by our own page's IPC
    // object. WebKit does not tell this process which frame sent it: the token, which only the
    // main frame's bootstrap holds, stands for the frame.
    std::optional<std::string> token, command, payload;
    if (jsc_value_is_array(message)) {
        token = string_at(message, 0);
        command = string_at(message, 1);
        payload = string_at(message, 2);
    }
    if (!token || !command || !payload) {
        reply->reject("refused: not a well-formed IPC message");
        return;
    }
    char const* page_uri = webkit_web_view_get_uri(m_view);
    // The sizes are compared first because CRYPTO_memcmp reads m_token.size() bytes from both
    // sides, past the end of a shorter token. The address is null before anything is loaded.
    if (token->size() != m_token.size() || CRYPTO_memcmp(token->data(), m_token.data(), m_token.size()) != 0
        || !page_uri || !g_str_has_prefix(page_uri, kOurOrigin)) {
        reply->reject("refused: the message does not come from the application page");
        return;
    }
    auto texts = strings_from(message, 3);
    if (!texts) {
        reply->reject("refused: not a well-formed IPC message");
        return;
    }
    if (ModuleRouter::is_module_command(*command)) {
        m_modules.handle(*command, *payload, std::move(reply), std::move(*texts));
        return;
    }
    m_dispatcher.handle(ipc::Invocation { std::move(*command), std::move(*payload), m_page, std::move(reply), m_views, std::move(*texts) });
}

}
