#include "app/run.h"

#include "app/commands.h"
#include "base/app_log.h"
#include "base/version.h"
#include "base/executable_path.h"
#include "base/fatal.h"
#include "base/runtime.h"
#include "commands/http_commands.h"
#include "commands/page_fetch_commands.h"
#include "commands/updater_commands.h"
#include "gui/gui_app.h"
#include "sftp/sftp_state.h"
#include "ssh/ssh_state.h"
#include "store/data_dir.h"
#include "store/dropped_files.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vantrel {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
// How long the tasks of a quitting application get to finish, at each step.
constexpr std::chrono::seconds kShutdownLimit { 10 };

struct ContextJob {
    ContextBuilder builder;
    std::optional<assets::AssetProvider> provider;
    std::optional<AppContext> context;
};

void* build_context(void* data)
{
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context.emplace(job->builder(std::move(*job->provider)));
    } catch (std::exception const& error) {
        std::cerr << "thread 'context creation' panicked: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "thread 'context creation' panicked\n";
    }
    return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack, as the build of a large context needs.
AppContext build_on_context_thread(ContextBuilder builder, assets::AssetTables const& tables)
{
    ContextJob job { std::move(builder), assets::AssetProvider(tables), std::nullopt };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStack);
    pthread_t thread;
    int const error = pthread_create(&thread, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        fatal_exit(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_setname_np(thread, "context-build");
    pthread_join(thread, nullptr);
    if (!job.context)
        fatal_exit("the generated application context panicked during creation");
    return std::move(*job.context);
}

// The log file is a help, not a need: without a state folder the app runs unlogged.
void start_log()
{
    auto folder = store::app_log_dir();
    if (!folder || !open_app_log(folder.value()))
        return;
    log_info(std::string("start: ") + kProductName + " " + kAppVersion + ", pid " + std::to_string(::getpid()));
}

// A runtime whose threads cannot start is a fatal stop, as any other failed start.
void start_runtime()
{
    try {
        runtime();
        blocking_pool();
    } catch (std::system_error const& error) {
        fatal_exit(std::string("failed to start the runtime: ") + error.what());
    }
}

template<typename Future>
bool ready_within(Future& future)
{
    return future.wait_for(kShutdownLimit) == std::future_status::ready;
}

// After the page's last message: end what the tasks wait on (sessions, HTTP exchanges, page
// fetches, the updater's fetches), let the tasks finish and join the pools; only then may the
// state go.
// Answers false when something did not end in time: nothing may then be destroyed under it.
bool shut_down(ipc::Dispatcher& dispatcher, StateRegistry& states, commands::UpdaterCommands& updater)
{
    states.get<ssh::SshState>().disconnect_all();
    commands::cancel_http_transfers();
    commands::abandon_page_fetches();
    // A download left running would hold the blocking pool and leave its file beside the executable.
    updater.quit();
    auto sftp_ended = std::make_shared<std::promise<void>>();
    auto sftp_ended_future = sftp_ended->get_future();
    asio::co_spawn(runtime(), states.get<sftp::SftpState>().end_all(), [sftp_ended](std::exception_ptr) { sftp_ended->set_value(); });
    if (!ready_within(sftp_ended_future) || !dispatcher.wait_until_idle(kShutdownLimit))
        return false;
    // Joined on a thread of its own: a pool that does not drain must not hold the exit.
    auto joined = std::make_shared<std::promise<void>>();
    auto joined_future = joined->get_future();
    std::thread([joined] {
        runtime().join();
        blocking_pool().join();
        joined->set_value();
    }).detach();
    return ready_within(joined_future);
}

// A new document of the page cannot reach the sessions the old one opened (its channels went
// with it): they end, rather than run on unseen until the application quits.
void end_page_sessions(StateRegistry& states)
{
    states.get<ssh::SshState>().disconnect_all();
    asio::co_spawn(runtime(), states.get<sftp::SftpState>().end_all(), asio::detached);
    states.get<store::DroppedFiles>().forget_all();
}

// The modules of "plugin:<module>|<command>" commands that live outside the GUI.
std::vector<gui::RuntimeModule> runtime_modules(std::shared_ptr<commands::UpdaterCommands> updater)
{
    std::vector<gui::RuntimeModule> modules;
    modules.push_back(gui::RuntimeModule {
        "http",
        [](std::string command, Json args, std::shared_ptr<ipc::PageLink>) -> asio::awaitable<Result<Json>> { co_return co_await commands::handle_http_command(command, args); },
        // A new document cannot read the bodies the old one asked for: they would wait, paused, until exit.
        commands::cancel_http_transfers,
    });
    modules.push_back(gui::RuntimeModule {
        "updater",
        [updater](std::string command, Json args, std::shared_ptr<ipc::PageLink> page) -> asio::awaitable<Result<Json>> {
            co_return co_await updater->handle(std::move(command), std::move(args), std::move(page));
        },
        nullptr,
    });
    return modules;
}

// Starts this program again with the arguments it was started with, from the file now at the
// path it was started from: after an update, that is the new executable.
[[noreturn]] void restart_process()
{
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    for (std::size_t start = 0; start < all.size(); start = all.find('\0', start) + 1)
        argv.push_back(all.data() + start);
    argv.push_back(nullptr);
    execv(executable_path().c_str(), argv.data());
    fatal_exit("Failed to restart the application: " + std::string(strerror(errno)));
}

}

int run_with(ContextBuilder builder, assets::AssetTables const& tables)
{
    // Before anything can replace the executable.
    executable_path();
    start_log();
    start_runtime();
    StateRegistry states;
    register_states(states);
    ipc::Dispatcher dispatcher(states);
    register_all_commands(dispatcher);
    AppContext context = build_on_context_thread(std::move(builder), tables);
    register_configured_commands(dispatcher, context.config);
    gui::GuiEnding ending = gui::GuiEnding::Quit;
    // Outlives the GUI: an installation may still run on the blocking pool until shut_down.
    auto updater = std::make_shared<commands::UpdaterCommands>(commands::updater_settings(context.config.updater, context.config.package.version, executable_path()));
    auto modules = runtime_modules(updater);
    try {
        ending = gui::run_gui(std::move(context), dispatcher, std::move(modules), [&states] { end_page_sessions(states); }, states.get<store::DroppedFiles>());
    } catch (std::exception const& error) {
        fatal_exit(std::string("error while running application: ") + error.what());
    }
    if (!shut_down(dispatcher, states, *updater)) {
        // Tasks still hold the state: leave without destroying anything.
        std::fprintf(stderr, "the application's tasks did not finish at exit\n");
        std::fflush(stderr);
        std::_Exit(0);
    }
    log_info(ending == gui::GuiEnding::Restart ? "restart" : "exit");
    if (ending == gui::GuiEnding::Restart)
        restart_process();
    return 0;
}

}
