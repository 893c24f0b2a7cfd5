/*
 * Runs the service as a process: parses the arguments, starts the service, waits for a signal and
 * stops it. The exit status is 0 after help or a normal stop, 1 when the service throws and 2 for
 * bad arguments.
 */
#include "clock.h"
#include "options.h"
#include "service.h"
#include "storage/database.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace vantrel::service;
    bool wants_help = false;
    auto options = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), wants_help);
    if (wants_help) {
        std::cout << usage_text();
        return 0;
    }
    if (!options) {
        std::cerr << "vantrel-account-service: " << options.error() << "\n" << usage_text();
        return 2;
    }
    try {
        Clock clock;
        // Must be read before take() moves the options away. A PostgreSQL address can contain a
        // password, so only the product's name is printed.
        auto database = is_postgres_address(options.value().database) ? std::string("PostgreSQL") : options.value().database;
        Service service(options.take(), clock);
        auto port = service.start();
        std::cerr << "vantrel-account-service: listening on port " << port << ", database " << database << "\n";
        service.run_until_signalled();
        service.stop();
    } catch (std::exception const& failure) {
        std::cerr << "vantrel-account-service: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
