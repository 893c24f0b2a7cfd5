/*
 * Translates the page's SSH calls into work on the shared SshState: a handler decodes its named
 * arguments, calls the state or a free function of the ssh namespace, and shapes the answer as
 * JSON. ssh_connect stores a session under an id chosen by the caller, and later calls find it by
 * that id. Shell output does not come back in a reply but on the channel given to ssh_shell, while
 * keys and resizes go the other way through send_to_shell. The registration at the end ties
 * command names to parameters and handlers, and sets which of them keep arrival order.
 */
#include "commands/ssh_commands.h"

#include "commands/exec_reply.h"
#include "commands/shell_output_to_page.h"
#include "ipc/args.h"
#include "ipc/reply.h"
#include "ssh/connect_and_authenticate.h"
#include "ssh/exec_dispatch.h"
#include "ssh/open_shell.h"
#include "ssh/ssh_records.h"
#include "ssh/ssh_state.h"

namespace vantrel {

// These tables pair the JSON name the page sends with a member of the record. The strings are the
// contract with the page: a member can be renamed here freely, a string only together with its
// callers.
VANTREL_RECORD_FIELDS(ssh::ConnectArgs, "ConnectArgs",
    field("sessionId", &R::session_id),
    field("host", &R::host),
    field("port", &R::port),
    field("username", &R::username),
    field("authType", &R::auth_type),
    field("password", &R::password),
    field("privateKeyPath", &R::private_key_path),
    field("passphrase", &R::passphrase),
    field("keepaliveInterval", &R::keepalive_interval),
    field("agentForwarding", &R::agent_forwarding));

VANTREL_RECORD_FIELDS(ssh::EnvVar, "EnvVar", field("key", &R::key), field("value", &R::value));

VANTREL_RECORD_FIELDS(ssh::ShellArgs, "ShellArgs",
    field("sessionId", &R::session_id),
    field("cols", &R::cols),
    field("rows", &R::rows),
    field("width", &R::width),
    field("height", &R::height),
    field("termEnv", &R::term_env),
    field("localShellPath", &R::local_shell_path),
    field_or_default("environmentVariables", &R::environment_variables));

VANTREL_RECORD_FIELDS(ssh::InputArgs, "InputArgs", field("sessionId", &R::session_id), field("data", &R::data));

VANTREL_RECORD_FIELDS(ssh::ResizeArgs, "ResizeArgs",
    field("sessionId", &R::session_id),
    field("cols", &R::cols),
    field("rows", &R::rows),
    field("width", &R::width),
    field("height", &R::height));

VANTREL_RECORD_FIELDS(ssh::ExecArgs, "ExecArgs",
    field("sessionId", &R::session_id),
    field("command", &R::command),
    field("timeoutMs", &R::timeout_ms));

}

namespace vantrel::commands {

namespace {

using ssh::SshState;

// A session enters the state only once it is usable: when connecting or authenticating fails, the
// error is returned before insert, and the id stays as it was.
asio::awaitable<Result<Json>> ssh_connect(ipc::CommandCall call)
{
    auto& state = call.state<SshState>();
    auto args = call.args.get<ssh::ConnectArgs>("args");
    auto const auth = ssh::parse_auth_kind(args.auth_type);
    // A local session needs no network, so it is stored without a handle and the host, port and
    // credentials are not looked at.
    if (auth == ssh::AuthKind::Local) {
        state.insert(args.session_id, ssh::SshSession {});
        co_return ipc::ok_reply();
    }
    // 0 switches keep-alives off, as the settings say; an absent value keeps the default.
    auto const keepalive = args.keepalive_interval.value_or(10);
    // An absent port becomes 22, the standard SSH port. The request takes copies, because the
    // session id in args is still needed after the connection is made.
    ssh::ConnectRequest request { args.host, args.port.value_or(22), args.username, auth, args.password,
        args.private_key_path, args.passphrase, keepalive };
    auto connection = co_await ssh::connect_and_authenticate(std::move(request));
    if (!connection)
        co_return ipc::err(connection.error());
    ssh::SshSession session;
    session.handle = connection.take();
    state.insert(args.session_id, std::move(session));
    co_return ipc::ok_reply();
}

// The answer is true whatever the state did, so disconnecting an id twice is no error for the
// page.
asio::awaitable<Result<Json>> ssh_disconnect(ipc::CommandCall call)
{
    call.state<SshState>().disconnect(call.args.get<std::string>("sessionId"));
    co_return Json(true);
}

// The page gets null, not an error, when the state has no directory to give for this id.
asio::awaitable<Result<Json>> ssh_get_cwd(ipc::CommandCall call)
{
    auto cwd = call.state<SshState>().cwd(call.args.get<std::string>("sessionId"));
    co_return cwd ? Json(*cwd) : Json(nullptr);
}

asio::awaitable<Result<Json>> ssh_shell(ipc::CommandCall call)
{
    auto args = call.args.get<ssh::ShellArgs>("args");
    // Built in a statement of its own because it copies the session id out of args, which the next
    // line moves from; within one call the order of the arguments would not be fixed.
    auto output = shell_output_to_page(call.args.channel("onData"), call.page, args.session_id);
    co_return ipc::ok_or_err(co_await ssh::open_shell(call.state<SshState>(), std::move(args), std::move(output)));
}

// Runs to its end without suspending, so that input reaches the queue in arrival order.
asio::awaitable<Result<Json>> ssh_input(ipc::CommandCall call)
{
    auto args = call.args.get<ssh::InputArgs>("args");
    call.state<SshState>().send_to_shell(args.session_id, ssh::ShellData { std::move(args.data) });
    co_return Json(nullptr);
}

asio::awaitable<Result<Json>> ssh_resize(ipc::CommandCall call)
{
    auto args = call.args.get<ssh::ResizeArgs>("args");
    // Sizes outside 1 to 1000 are dropped with a null reply, and the shell keeps its size. The
    // limit also keeps the products below within 16 bits: at most 1000 * 8 = 8000 and 1000 * 16 =
    // 16000.
    auto in_range = [](std::uint16_t value) { return value >= 1 && value <= 1000; };
    if (!in_range(args.cols) || !in_range(args.rows))
        co_return Json(nullptr);
    // A missing or zero pixel size is estimated from cells of 8 by 16: 80 columns and 24 rows give
    // 640 by 384.
    auto const width = args.width && *args.width != 0 ? *args.width : static_cast<std::uint16_t>(args.cols * 8);
    auto const height = args.height && *args.height != 0 ? *args.height : static_cast<std::uint16_t>(args.rows * 16);
    call.state<SshState>().send_to_shell(args.session_id, ssh::ShellResize { args.cols, args.rows, width, height });
    co_return Json(nullptr);
}

asio::awaitable<Result<Json>> ssh_dispose_shell(ipc::CommandCall call)
{
    call.state<SshState>().dispose_shell(call.args.get<std::string>("sessionId"));
    co_return Json(true);
}

// Shares exec_dispatch with ssh_exec_tool; the differences are the default timeout passed along
// and that no input is attached here.
asio::awaitable<Result<Json>> ssh_exec(ipc::CommandCall call)
{
    auto args = call.args.get<ssh::ExecArgs>("args");
    co_return commands::exec_reply(co_await ssh::exec_dispatch(call.state<SshState>(), std::move(args), ssh::exec_default_timeout));
}

// With an `inputId`, the command reads what `ssh_exec_input` brings under that id.
asio::awaitable<Result<Json>> ssh_exec_tool(ipc::CommandCall call)
{
    auto args = call.args.get<ssh::ExecArgs>("args");
    ssh::ExecInput input;
    if (auto id = call.args.get<std::optional<std::string>>("inputId")) {
        // The id is claimed before the command is started. If the claim is refused, nothing runs
        // and the reply is a failed exec; without an inputId the command gets the default
        // ExecInput.
        auto expected = call.state<SshState>().late_inputs().expect(*id);
        if (!expected)
            co_return commands::exec_reply(fail("The input " + *id + " is another command's"));
        input = std::move(*expected);
    }
    co_return commands::exec_reply(co_await ssh::exec_dispatch(call.state<SshState>(), std::move(args), ssh::exec_tool_default_timeout, std::move(input)));
}

// Finds the waiting command by the input id alone, so no session id is needed. The null reply says
// nothing about the command, whose result arrives as the reply to ssh_exec_tool.
asio::awaitable<Result<Json>> ssh_exec_input(ipc::CommandCall call)
{
    call.state<SshState>().late_inputs().deliver(call.args.get<std::string>("inputId"), call.args.get<std::string>("stdin"));
    co_return Json(nullptr);
}

}

void register_ssh_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_async("ssh_connect", { ipc::param<ssh::ConnectArgs>("args") }, ssh_connect);
    dispatcher.add_async("ssh_disconnect", { ipc::param<std::string>("sessionId") }, ssh_disconnect);
    dispatcher.add_async("ssh_get_cwd", { ipc::param<std::string>("sessionId") }, ssh_get_cwd);
    dispatcher.add_async("ssh_shell", { ipc::param<ssh::ShellArgs>("args"), ipc::channel_param("onData") }, ssh_shell);
    // Input and resize are ordered because keys must reach the shell as typed, "l" before "s", and
    // a resize must keep its place among them. Neither handler awaits anything, so ordering them
    // holds up no other call for long. The remaining commands may wait on the network and are
    // registered without this ordering.
    dispatcher.add_async("ssh_input", { ipc::param<ssh::InputArgs>("args") }, ssh_input, ipc::Ordering::InArrivalOrder);
    dispatcher.add_async("ssh_resize", { ipc::param<ssh::ResizeArgs>("args") }, ssh_resize, ipc::Ordering::InArrivalOrder);
    dispatcher.add_async("ssh_dispose_shell", { ipc::param<std::string>("sessionId") }, ssh_dispose_shell);
    dispatcher.add_async("ssh_exec", { ipc::param<ssh::ExecArgs>("args") }, ssh_exec);
    dispatcher.add_async("ssh_exec_tool", { ipc::param<ssh::ExecArgs>("args"), ipc::param<std::optional<std::string>>("inputId") }, ssh_exec_tool);
    dispatcher.add_async("ssh_exec_input", { ipc::param<std::string>("inputId"), ipc::param<std::string>("stdin") }, ssh_exec_input);
}

}
