/*
 * Runs a complete service inside the test process, with its files in a temporary folder. The
 * constructor picks the database by kind, starts the service and keeps the port it reports. Mail
 * lands in an outbox file, from which last_code_for reads the codes back.
 */
#include "service_fixture.h"

#include "postgres_fixture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace vantrel::service::testing {

std::string kind_name(DatabaseKind kind)
{
    return kind == DatabaseKind::Postgres ? "PostgreSQL" : "SQLite";
}

ServiceLimits test_limits()
{
    ServiceLimits limits;
    limits.auth_timeout = std::chrono::milliseconds(300);
    limits.room_sweep_interval = std::chrono::milliseconds(20);
    return limits;
}

TestService::TestService(DatabaseKind kind, ServiceLimits limits, bool log_requests)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-service-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_folder = pattern;
    ServiceOptions options;
    // Port 0 asks for a free port; start() answers the real one.
    options.port = 0;
    options.outbox = (m_folder / "outbox.jsonl").string();
    options.database = kind == DatabaseKind::Postgres ? PostgresServer::shared().new_database() : (m_folder / "account.db").string();
    options.limits = limits;
    options.threads = 4;
    options.log_requests = log_requests;
    m_service = std::make_unique<Service>(std::move(options), m_clock);
    m_port = m_service->start();
}

TestService::~TestService()
{
    // The service has to be gone before the folder with its database and outbox is deleted.
    m_service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string TestService::last_code_for(std::string const& email) const
{
    std::ifstream outbox(m_folder / "outbox.jsonl");
    std::string line;
    std::string code;
    // Later mails overwrite the code, so the newest one wins; without a mail it stays empty.
    while (std::getline(outbox, line)) {
        auto mail = nlohmann::json::parse(line);
        if (mail["to"] != email)
            continue;
        auto body = mail["body"].get<std::string>();
        // The code is taken as six characters from the first digit on, so the mail text must not
        // have a digit before it.
        auto digits = body.find_first_of("0123456789");
        code = body.substr(digits, 6);
    }
    return code;
}

}
