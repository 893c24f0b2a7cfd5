#include "gui/ipc_bridge.h"

#include "gui/module_commands.h"
#include "gui/page_scripts.h"
#include "gui/script_reply.h"
#include "gui/web_page.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <optional>
#include <stdexcept>

namespace vantrel::gui {

namespace {

constexpr char kOurOrigin[] = "vantrel://localhost/";

std::string make_token()
{
    std::array<unsigned char, 32> bytes {};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("no random source for the IPC token");
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token.push_back(digits[byte >> 4]);
        token.push_back(digits[byte & 15]);
    }
    return token;
}

void add_script(WebKitUserContentManager* manager, std::string const& source)
{
    char const* allow[] = { "vantrel://localhost/*", nullptr };
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::optional<std::string> string_at(JSCValue* array, guint index)
{
    JSCValue* item = jsc_value_object_get_property_at_index(array, index);
    std::optional<std::string> text;
    if (jsc_value_is_string(item)) {
        char* chars = jsc_value_to_string(item);
        text = chars;
        g_free(chars);
    }
    g_object_unref(item);
    return text;
}

}

IpcBridge::IpcBridge(WebKitUserContentManager* manager, WebKitWebView* main_view, std::shared_ptr<WebPage> page,
    ipc::Dispatcher& dispatcher, ModuleCommands& modules)
    : m_manager(manager)
    , m_view(main_view)
    , m_page(std::move(page))
    , m_dispatcher(dispatcher)
    , m_modules(modules)
    , m_token(make_token())
{
    add_script(manager, ipc_bootstrap_script(m_token));
    add_script(manager, link_interception_script());
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
    m_handler = g_signal_connect(manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), this);
}

IpcBridge::~IpcBridge()
{
    g_signal_handler_disconnect(m_manager, m_handler);
}

gboolean IpcBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self)
{
    static_cast<IpcBridge*>(self)->handle(message, reply);
    return TRUE;
}

void IpcBridge::handle(JSCValue* message, WebKitScriptMessageReply* webkit_reply)
{
    auto reply = std::make_unique<ScriptReply>(webkit_reply, jsc_value_get_context(message));
    // A message is [token, command, payload JSON], sent by our own page's IPC object.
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
    if (token->size() != m_token.size() || CRYPTO_memcmp(token->data(), m_token.data(), m_token.size()) != 0
        || !page_uri || !g_str_has_prefix(page_uri, kOurOrigin)) {
        reply->reject("refused: the message does not come from the application page");
        return;
    }
    if (ModuleCommands::is_module_command(*command)) {
        m_modules.handle(*command, *payload, std::move(reply));
        return;
    }
    m_dispatcher.handle(ipc::Invocation { std::move(*command), std::move(*payload), m_page, std::move(reply) });
}

}
