#include "app/run.h"

#include "app/commands.h"
#include "base/fatal.h"
#include "gui/gui_app.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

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

}

int run_with(ContextBuilder builder, assets::AssetTables const& tables)
{
    StateRegistry states;
    register_states(states);
    ipc::Dispatcher dispatcher(states);
    register_all_commands(dispatcher);
    AppContext context = build_on_context_thread(std::move(builder), tables);
    try {
        return gui::run_gui(std::move(context), dispatcher);
    } catch (std::exception const& error) {
        fatal_exit(std::string("error while running application: ") + error.what());
    }
}

}
