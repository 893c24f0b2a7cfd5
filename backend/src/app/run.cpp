#include "app/run.h"

#include "app/commands.h"
#include "base/fatal.h"
#include "gui/gui_app.h"
#include "net/http_plugin.h"


#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

namespace vantrel {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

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

// The modules of "plugin:<module>|<command>" commands that live outside the GUI.
std::vector<gui::RuntimeModule> runtime_modules()
{
    std::vector<gui::RuntimeModule> modules;
    modules.push_back(gui::RuntimeModule {
        "http",
        [](std::string command, Json args) -> asio::awaitable<Result<Json>> { co_return co_await net::handle_http_command(command, args); },
        // A new document cannot read the bodies the old one asked for: they would wait, paused, until exit.
        net::cancel_http_transfers,
    });
    return modules;
}

// Starts this program again with the arguments it was started with.
[[noreturn]] void restart_process()
{
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    for (std::size_t start = 0; start < all.size(); start = all.find('\0', start) + 1)
        argv.push_back(all.data() + start);
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    fatal_exit("Failed to restart the application: " + std::string(strerror(errno)));
}

}

int run_with(ContextBuilder builder, assets::AssetTables const& tables)
{
    StateRegistry states;
    register_states(states);
    ipc::Dispatcher dispatcher(states);
    register_all_commands(dispatcher);
    AppContext context = build_on_context_thread(std::move(builder), tables);
    gui::GuiEnding ending = gui::GuiEnding::Quit;
    try {
        ending = gui::run_gui(std::move(context), dispatcher, runtime_modules());
    } catch (std::exception const& error) {
        fatal_exit(std::string("error while running application: ") + error.what());
    }
    if (ending == gui::GuiEnding::Restart)
        restart_process();
    return 0;
}

}
