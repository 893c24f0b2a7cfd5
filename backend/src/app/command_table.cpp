// vantrel-command-table: prints every command the application registers, with the parameters
// each declares, as JSON on standard output. Part of the test build (the page bridge's
// contract test reads it); never shipped.

#include "app/commands.h"
#include "config/configuration.h"

#include <iostream>

int main()
{
    vantrel::StateRegistry states;
    vantrel::ipc::Dispatcher dispatcher(states);
    vantrel::register_all_commands(dispatcher);
    vantrel::register_configured_commands(dispatcher, vantrel::build_configuration());
    std::cout << dispatcher.command_table().dump(2) << "\n";
    return 0;
}
