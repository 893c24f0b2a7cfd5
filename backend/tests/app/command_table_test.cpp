/*
 * Runs the built command table tool as a child process and compares the JSON it prints with a
 * registry filled in this process. The same printed table is then searched for commands without
 * declared parameters. The tool is found through VANTREL_BUILD_DIR, so it must be built and the
 * variable set before the test runs.
 */
#include "app/commands.h"
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

using namespace vantrel;

namespace {

std::string tool_output()
{
    char const* build = std::getenv("VANTREL_BUILD_DIR");
    if (!build)
        throw std::runtime_error("VANTREL_BUILD_DIR is not set");
    std::string const command = std::string(build) + "/backend/vantrel-command-table";
    // The pointer closes the pipe and waits for the child on every way out, including an exception
    // while reading.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot start " + command);
    std::string text;
    std::array<char, 4096> buffer;
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        text.append(buffer.data(), n);
    return text;
}

// The table the tool prints is the application's own registry, and in it every command names
// its parameters: one registered without them fails here by name.
TEST(CommandTable, TheToolPrintsTheRegistryAndEveryCommandDeclaresItsParameters)
{
    StateRegistry states;
    ipc::Dispatcher dispatcher(states);
    register_all_commands(dispatcher);
    // Both registrations are needed: the comparison is with the whole table, and the second adds
    // commands that depend on the configuration.
    register_configured_commands(dispatcher, build_configuration());

    auto const printed = Json::parse(tool_output());
    EXPECT_EQ(printed, dispatcher.command_table());

    // The names are collected first, so one failure lists all the offenders.
    std::string undeclared;
    for (auto const& command : printed) {
        if (command.at("params").is_null())
            undeclared += " " + command.at("name").get<std::string>();
    }
    EXPECT_EQ(undeclared, "") << "registered without their parameters (name them at the add_sync / add_async call):" << undeclared;
    // Two empty tables would be equal and declare nothing wrong; this lower bound keeps such a run
    // from passing.
    EXPECT_GT(printed.size(), 60u);
}

}
